# bench/startup_floor.tcl: the second peer of the start-up benchmark, run by a bare wish: the
# browser's window as the interface builds it (address bar, menu bar with its File menu, icon,
# canvas, scrollbars and status line) with the about: page drawn on the canvas, from the items
# that startup_bench.tcl wrote with write_items. Writes the clock once it has drawn, and exits.
# Usage: wish startup_floor.tcl ITEMS-FILE, from the build folder (./pelaro.gif).
source [file join [file dirname [info script]] floor_lib.tcl]
set items [read_items [lindex $argv 0]]
wm title . "Pelaro"
wm geometry . 500x500
frame .addressbar
pack .addressbar -side top -fill x
label .addressbar.label -text "URL: "
pack .addressbar.label -side left
entry .addressbar.url -textvariable address
pack .addressbar.url -fill both -expand true -side left
button .addressbar.jump -text Jump
pack .addressbar.jump -side right
frame .frame
canvas .frame.browser -background white
menu .m -type menubar
image create photo logo -file ./pelaro.gif
wm iconphoto . logo
. configure -menu .m
.m add cascade -label File -underline 0 -menu .m.m1
.m add command -label About -underline 0
menu .m.m1 -tearoff no
.m.m1 add command -label Open -underline 0
.m.m1 add separator
.m.m1 add command -label Quit -underline 0 -command {exit 0}
scrollbar .frame.scrolly -command {.frame.browser yview}
scrollbar .frame.scrollx -command {.frame.browser xview} -orient horizontal
set message Loaded
label .frame.message -textvariable message -anchor w
grid .frame.browser -row 0 -column 0 -sticky news
grid .frame.scrolly -row 0 -column 1 -sticky news
grid .frame.scrollx -row 1 -column 0 -sticky news
grid .frame.message -row 2 -column 0 -sticky news
pack .frame -fill both -expand true
grid rowconfigure .frame 0 -weight 1
grid columnconfigure .frame 0 -weight 1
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
update
puts [clock microseconds]
exit 0
