# bench/render_shown_floor.tcl: the floor of the page-shown benchmark, run by a bare wish: the
# browser's window (address bar, menu bar, canvas, scrollbars, status line), the page fetched
# from URL with Tcl's http package, the items that render_shown.tcl wrote with write_items drawn
# with their widths known, the scroll region fitted, and the window shown. Writes the clock once
# it has drawn, and exits.
# Usage: wish render_shown_floor.tcl ITEMS-FILE URL, from the build folder (./pelaro.gif).
source [file join [file dirname [info script]] floor_lib.tcl]
package require http
lassign $argv file url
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
set address $url
set token [http::geturl $url]
set body [http::data $token]
http::cleanup $token
make_fonts .frame.browser
draw_items_known .frame.browser [read_items $file]
.frame.browser configure -yscrollcommand {.frame.scrolly set} \
    -xscrollcommand {.frame.scrollx set}
update
puts [clock microseconds]
exit 0
