# bench/startup_floor.tcl: the second peer of the start-up benchmark, run by a bare wish: the
# browser's window as the interface builds it (address bar, menu bar with its File menu, icon,
# canvas, scrollbars and status line) with the about: page drawn on the canvas, from the items
# that startup_bench.tcl wrote with write_items. It stays until it is stopped: the benchmark
# times it by the drawing on the screen.
# Usage: wish startup_floor.tcl ITEMS-FILE, from the build folder (./pelaro.gif).
source [file join [file dirname [info script]] floor_lib.tcl]
set items [read_items [lindex $argv 0]]
floor_window
# Only the fonts that the page uses, each held by a hidden item as the browser holds them.
foreach item $items {
    set font [lindex $item 3]
    if {[lindex $item 0] eq "t" && $font ni [font names]} {
        font create $font -family Times -size [string range $font 5 end]
        .frame.browser create text 0 0 -text "" -font $font -state hidden
    }
}
draw_items .frame.browser $items
.frame.browser configure -yscrollcommand {.frame.scrolly set} \
    -xscrollcommand {.frame.scrollx set}
