# bench/scroll_bench.tcl: one scroll step with its redraw on the largest corpus page (or the
# page PELARO_PAGE names), beside the floor: a bare wish (scroll_floor.tcl) whose canvas, of the
# same size, holds the same items and takes the same steps. Rounds alternate between the two;
# the median step of each counts.
# Run by pelaro-test with the interface script, from the build folder, with PELARO_CORPUS and
# PELARO_TESTSERVER set.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here floor_lib.tcl]
set corpus $env(PELARO_CORPUS)
set page [expr {[info exists env(PELARO_PAGE)] ? $env(PELARO_PAGE)
                : [file tail [lindex [lsort [glob -directory $corpus *.html]] end]]}]
set rounds 5
set steps 40
set target_ms 16

lassign [bench_server $corpus] server port
update
set ::address http://127.0.0.1:$port/$page
move_to_url
update
set c .frame.browser
set items_file [file join [pwd] scroll-bench-items-[pid].txt]
write_items $items_file
set width [winfo width $c]
set height [winfo height $c]

set browser {}
set floor {}
for {set r 0} {$r < $rounds} {incr r} {
    lappend browser {*}[time_scroll $c $steps]
    lappend floor {*}[exec wish [file join $here scroll_floor.tcl] $items_file $width $height \
                          $steps]
}
file delete $items_file
set b [median $browser]
set f [median $floor]
puts [format "%s, %d items, canvas %dx%d, %d steps of one unit down from the middle" $page \
          [llength [$c find withtag rendered]] $width $height [llength $browser]]
puts [format "scroll step: %.2f ms (max %.2f), bare canvas with the same items %.2f ms (max %.2f),\
              ratio %.2f" $b [lindex [lsort -real $browser] end] $f \
          [lindex [lsort -real $floor] end] [expr {$b / $f}]]
puts [format "target at most %d ms: %s%s" $target_ms \
          [expr {$b <= $target_ms ? "met" : "MISSED"}] \
          [expr {$f > $target_ms ? " (the bare canvas alone takes [format %.1f $f] ms)" : ""}]]
close $server
exit 0
