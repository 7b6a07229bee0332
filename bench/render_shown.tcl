# bench/render_shown.tcl: from exec to the page shown, for the corpus pages where the drawing
# outweighs the start-up (03 to 05; PELARO_PAGES, a glob pattern, picks others). The browser
# is started on the page's address on the loopback test server and timed from just before it
# is started to the moment its window shows the page: the interface script loads the start
# address, then a script updates the display, writes the clock and exits. Beside it, the
# floor: a bare wish (render_shown_floor.tcl) that builds the same window, fetches the page
# with Tcl's http package, draws the same items with their widths known and shows them, timed
# the same way. The two alternate, one untimed run of each first, and the medians count. The
# browser's start-up alone, on its about: page, is timed first.
# Usage: tclsh render_shown.tcl PELARO-TEST ROUNDS, from the build folder (./pelaro.gif), under
# a virtual display, with PELARO_CORPUS and PELARO_TESTSERVER set.
lassign $argv pelaro_test rounds
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set corpus $env(PELARO_CORPUS)
set pattern [expr {[info exists env(PELARO_PAGES)] ? $env(PELARO_PAGES) : "0\[345\]-*.html"}]
lassign [bench_server $corpus] server port

set shown [file join [pwd] shown-[pid].tcl]
set f [open $shown w]
puts $f {update; puts [clock microseconds]; exit 0}
close $f
set writer [file join [pwd] shown-write-[pid].tcl]
set items [file join [pwd] shown-items-[pid].txt]
set f [open $writer w]
puts $f [list source [file join $here benchlib.tcl]]
puts $f [list write_items $items]
puts $f {exit 0}
close $f

proc timed {args} {
    set t [clock microseconds]
    set drawn [lindex [split [string trim [exec {*}$args]] \n] end]
    return [expr {($drawn - $t) / 1e3}]
}

# The target, against this floor until Dillo is measured beside it: at most 1.3 times.
set target 1.3
puts [format "%-24s %11s %11s %7s %s" page browser_ms floor_ms ratio "target at most $target"]
# The start-up alone: the browser on its built-in about: page.
set about [list $pelaro_test --ui $shown about:]
timed {*}$about
set startup {}
for {set i 0} {$i < $rounds} {incr i} {
    lappend startup [timed {*}$about]
}
puts [format "%-24s %11.1f" "about: (start-up)" [median $startup]]
foreach file [lsort [glob -directory $corpus $pattern]] {
    set page [file tail $file]
    set url http://127.0.0.1:$port/$page
    exec $pelaro_test --ui $writer $url
    set browser_run [list $pelaro_test --ui $shown $url]
    set floor_run [list wish [file join $here render_shown_floor.tcl] $items $url]
    timed {*}$browser_run
    timed {*}$floor_run
    set browser {}
    set floor {}
    set ratios {}
    for {set i 0} {$i < $rounds} {incr i} {
        lappend browser [set b [timed {*}$browser_run]]
        lappend floor [set p [timed {*}$floor_run]]
        lappend ratios [expr {$b / $p}]
    }
    puts [format "%-24s %11.1f %11.1f %7.2f %s" $page [median $browser] [median $floor] \
              [median $ratios] [expr {[median $ratios] <= $target ? "met" : "MISSED"}]]
}
file delete $shown $writer $items
close $server
