# bench/render_floor.tcl: the floor of the render benchmark, run by a bare wish: the same canvas
# items that the browser drew for a page, made with the same font measure calls, from a list
# of items written by render_bench.tcl. Prints the best of its runs in seconds; one untimed run
# comes first, so that the canvas's memory is as warm as in the browser, which has drawn the
# page before.
# Usage: wish render_floor.tcl ITEMS-FILE RUNS
lassign $argv file runs
wm geometry . 500x500
pack [canvas .c -background white] -fill both -expand true
foreach size {14 16 18 20 24 30 34} {
    font create times$size -family Times -size $size
    .c create text 0 0 -text "" -font times$size -state hidden
}
set f [open $file r]
fconfigure $f -encoding utf-8
set items [split [string trimright [read $f] \n] \n]
close $f
update

# One item a line: {t X Y FONT FILL TEXT} for a run, with a measure of its text as the
# browser makes; {l X1 Y1 X2 Y2} for an underline.
proc draw {items} {
    foreach item $items {
        if {[lindex $item 0] eq "t"} {
            lassign $item - x y font fill text
            font measure $font $text
            if {$fill eq ""} {
                .c create text $x $y -text $text -anchor nw -font $font -tags rendered
            } else {
                .c create text $x $y -text $text -anchor nw -font $font -tags rendered \
                    -fill $fill
            }
        } else {
            lassign $item - x1 y1 x2 y2
            .c create line $x1 $y1 $x2 $y2 -fill blue -tags rendered
        }
    }
    .c configure -scrollregion [.c bbox all]
}

draw $items
set best ""
for {set i 0} {$i < $runs} {incr i} {
    .c delete rendered
    update
    set t [clock microseconds]
    draw $items
    set dt [expr {([clock microseconds] - $t) / 1e6}]
    if {$best eq "" || $dt < $best} {
        set best $dt
    }
}
puts $best
exit 0
