# bench/scroll_floor.tcl: the floor of the scroll benchmark, run by a bare wish: a canvas of the
# browser's canvas's size, alone in its window, holding the items that scroll_bench.tcl wrote
# (made as they are read, as the browser makes them), scrolled as the browser is. It says
# "ready" once drawn, then answers each line of its input with a list:
#   redraw N    the milliseconds of N scroll steps, each with its redraw;
#   notch N     those of N wheel notches (press, release, redraw) with Tk's own handling;
#   visible N   how many items the N scroll steps bring into view, then the milliseconds of the
#               same steps with only those items left: the drawing alone, without the walk over
#               every item. The other items are gone for good.
# Usage: wish scroll_floor.tcl ITEMS-FILE WIDTH HEIGHT
set here [file dirname [info script]]
source [file join $here floor_lib.tcl]
source [file join $here scroll_lib.tcl]
lassign $argv file width height
wm geometry . ${width}x$height
pack [canvas .c -background white] -fill both -expand true
make_fonts .c
draw_items_streamed .c $file
bind .c <Button-5> {%W yview scroll 1 units}
update

# Deletes every item that n scroll steps from the middle of the page leave out of view.
proc keep_visible {n} {
    .c yview moveto 0.5
    update
    set x0 [.c canvasx 0]
    set y0 [.c canvasy 0]
    .c yview scroll $n units
    update
    .c addtag keep overlapping $x0 $y0 [.c canvasx [winfo width .c]] \
        [.c canvasy [winfo height .c]]
    .c delete !keep
    return [llength [.c find withtag keep]]
}

puts ready
flush stdout
while {[gets stdin line] >= 0} {
    lassign $line what n
    # Wherever the display's pointer is, the canvas takes it to be outside.
    event generate .c <Leave>
    switch -- $what {
        redraw  {puts [time_scroll .c $n]}
        notch   {puts [time_notches .c $n]}
        visible {puts [list [keep_visible $n] [time_scroll .c $n]]}
    }
    flush stdout
}
exit 0
