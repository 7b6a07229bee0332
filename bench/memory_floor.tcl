# bench/memory_floor.tcl: the floor of the memory benchmark, run by a bare wish: the RSS in bytes
# at start, once the browser's fonts are made, once the list of items that memory_page.tcl wrote
# is read, once they are drawn, and the peak, on one line.
# Usage: wish memory_floor.tcl ITEMS-FILE
source [file join [file dirname [info script]] floor_lib.tcl]
source [file join [file dirname [info script]] benchlib.tcl]
wm geometry . 500x500
pack [canvas .c -background white] -fill both -expand true
update
set marks [list [rss]]
make_fonts .c
foreach size {14 16 18 20 24 30 34} {
    font measure times$size x
}
lappend marks [rss]
set items [read_items [lindex $argv 0]]
foreach item $items {
    llength $item   ;# each line parsed as a list now, so that its parts count here
}
lappend marks [rss]
draw_items .c $items
unset items
update
lappend marks [rss] [rss VmHWM]
puts $marks
exit 0
