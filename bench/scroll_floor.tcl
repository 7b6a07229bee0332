# bench/scroll_floor.tcl: the floor of the scroll benchmark, run by a bare wish: a canvas of the
# browser's canvas's size, alone in its window, holding the items that scroll_bench.tcl wrote
# (made as they are read, as the browser makes them), scrolled as the browser is. Prints the
# milliseconds of each step as a list.
# Usage: wish scroll_floor.tcl ITEMS-FILE WIDTH HEIGHT STEPS
source [file join [file dirname [info script]] floor_lib.tcl]
lassign $argv file width height steps
wm geometry . ${width}x$height
pack [canvas .c -background white] -fill both -expand true
make_fonts .c
draw_items_streamed .c $file
update
puts [time_scroll .c $steps]
exit 0
