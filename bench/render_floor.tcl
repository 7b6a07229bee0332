# bench/render_floor.tcl: the floor of the render benchmark, run by a bare wish: the same canvas
# items that the browser drew for a page, made with the same font measure calls, from a list
# of items written by render_bench.tcl. Prints the best of its runs in seconds; one untimed run
# comes first, so that the canvas's memory is as warm as in the browser, which has drawn the
# page before.
# Usage: wish render_floor.tcl ITEMS-FILE RUNS
source [file join [file dirname [info script]] floor_lib.tcl]
lassign $argv file runs
wm geometry . 500x500
pack [canvas .c -background white] -fill both -expand true
make_fonts .c
set items [read_items $file]
update

draw_items .c $items
set best ""
for {set i 0} {$i < $runs} {incr i} {
    .c delete rendered
    update
    set t [clock microseconds]
    draw_items .c $items
    set dt [expr {([clock microseconds] - $t) / 1e6}]
    if {$best eq "" || $dt < $best} {
        set best $dt
    }
}
puts $best
exit 0
