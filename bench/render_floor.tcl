# bench/render_floor.tcl: the floors of the render benchmark, run by a bare wish: the same
# canvas items that the browser drew for a page, from a list of items written by
# render_bench.tcl, made twice over: with a font measure of each run as the browser made before
# it took its widths from the items' own layout (draw_items), and with the widths known, no
# measuring at all (draw_items_known), and with the widths known and the tag given by one
# addtag at the end (draw_items_tagged_after). The three alternate, RUNS times each; prints the
# best of each in seconds, in that order. One untimed run comes first, so that the canvas's memory is
# as warm as in the browser, which has drawn the page before.
# Usage: wish render_floor.tcl ITEMS-FILE RUNS
source [file join [file dirname [info script]] floor_lib.tcl]
lassign $argv file runs
wm geometry . 500x500
pack [canvas .c -background white] -fill both -expand true
make_fonts .c
set items [read_items $file]
update

draw_items .c $items
set floors {draw_items draw_items_known draw_items_tagged_after}
foreach floor $floors {
    set best($floor) ""
}
for {set i 0} {$i < $runs} {incr i} {
    foreach floor $floors {
        .c delete all
        make_holders .c
        update
        set t [clock microseconds]
        $floor .c $items
        set dt [expr {([clock microseconds] - $t) / 1e6}]
        if {$best($floor) eq "" || $dt < $best($floor)} {
            set best($floor) $dt
        }
    }
}
puts [lmap floor $floors {set best($floor)}]
exit 0
