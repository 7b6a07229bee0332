# bench/render_shown.tcl: from exec to the page shown, for corpus pages 01, 03, 04, 05 and 08
# (PELARO_PAGES, a glob pattern, picks others), timed by the X server's damage events (the last
# drawing before the screen stays quiet; bench/damage_shown.c) with every program run as an
# unprivileged user with a home of its own. Quiet means 300 ms without a drawing, 1500 ms on a
# page of more than a megabyte: Dillo shows its window at once and the page when it has read
# it, and on the 8.4 MB page the two drawings are most of a second apart. The browser is started on the page's address on
# the loopback test server; beside it Dillo on the same address, and the floor: a bare wish
# (render_shown_floor.tcl) that builds the same window, fetches the page with Tcl's http
# package and draws the same items with their widths known. The three take turns in each
# round, one untimed run of each first; the medians count, and each ratio is the median of the
# rounds' ratios. The about: page first, as the start-up alone.
# Usage: tclsh render_shown.tcl PELARO PELARO-TEST DAMAGE-SHOWN ROUNDS, from the build folder
# (./pelaro.gif), under a virtual display, with PELARO_CORPUS and PELARO_TESTSERVER set.
lassign $argv pelaro pelaro_test helper rounds
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here startup_lib.tcl]
set corpus $env(PELARO_CORPUS)
set pattern [expr {[info exists env(PELARO_PAGES)] ? $env(PELARO_PAGES) : "0\[13458\]-*.html"}]
lassign [bench_server $corpus] server port

# The items of each page, as the floor draws them (written before the runs, as the benchmark's
# own user).
set writer [file join [pwd] shown-write-[pid].tcl]
set pages {about:}
foreach file [lsort [glob -directory $corpus $pattern]] {
    lappend pages http://127.0.0.1:$port/[file tail $file]
}
set items [dict create]
set quiet [dict create about: 300]
foreach url [lrange $pages 1 end] {
    dict set quiet $url [expr {[file size [file join $corpus [file tail $url]]] > 1000000 ? 1500 : 300}]
    set file [file join [pwd] shown-items-[pid]-[llength [dict keys $items]].txt]
    set f [open $writer w]
    puts $f [list source [file join $here benchlib.tcl]]
    puts $f [list write_items $file]
    puts $f {exit 0}
    close $f
    exec $pelaro_test --ui $writer $url
    dict set items $url $file
}
file delete $writer

shown_start $helper 60000
set dillo [auto_execok dillo]
puts [format "%-24s %10s %10s %7s %10s %7s %s" page browser_ms dillo_ms ratio floor_ms ratio verdict]
foreach url $pages {
    set runs [dict create browser [list $pelaro $url]]
    if {$dillo ne ""} {
        dict set runs dillo [list {*}$dillo [expr {$url eq "about:" ? "about:splash" : $url}]]
    }
    if {[dict exists $items $url]} {
        dict set runs floor [list wish [file join $here render_shown_floor.tcl] \
                                 [dict get $items $url] $url]
    }
    set q [dict get $quiet $url]
    dict for {name command} $runs {
        shown_run $q - {*}$command
    }
    set times [dict create]
    for {set i 0} {$i < $rounds} {incr i} {
        dict for {name command} $runs {
            dict lappend times $name [shown_ms [shown_run $q - {*}$command]]
        }
    }
    set row [list [expr {$url eq "about:" ? "about:" : [file tail $url]}] \
                 [format %.1f [median [dict get $times browser]]]]
    foreach peer {dillo floor} {
        if {[dict exists $times $peer]} {
            lappend row [format %.1f [median [dict get $times $peer]]] \
                [format %.2f [median [lmap b [dict get $times browser] \
                                          p [dict get $times $peer] {expr {$b / $p}}]]]
        } else {
            lappend row - -
        }
    }
    # The verdict against Dillo: at most 1.30 times on the small pages, below 1.00 on 08.
    set verdict -
    if {[dict exists $times dillo]} {
        set r [lindex $row 3]
        set met [expr {[string match 08-* [lindex $row 0]] ? $r < 1.0 : $r <= 1.3}]
        set verdict [expr {$met ? "met" : "MISSED"}]
    }
    puts [format "%-24s %10s %10s %7s %10s %7s %s" {*}$row $verdict]
}
shown_stop
file delete {*}[dict values $items]
close $server
if {$dillo eq ""} {
    puts "Dillo is not installed (scripts/install-deps bench): no ratios against it"
}
puts "targets: at most 1.30 times Dillo on about:, 01, 03, 04 and 05; below 1.00 on 08"
