# bench/render_shown_floor.tcl: the floor of the page-shown benchmark, run by a bare wish: the
# browser's window (address bar, menu bar, canvas, scrollbars, status line), the page fetched
# from URL with Tcl's http package, the items that render_shown.tcl wrote with write_items drawn
# with their widths known, the scroll region fitted, and the window shown. It stays until it is
# stopped: the benchmark times it by the drawing on the screen.
# Usage: wish render_shown_floor.tcl ITEMS-FILE URL, from the build folder (./pelaro.gif).
source [file join [file dirname [info script]] floor_lib.tcl]
package require http
lassign $argv file url
# Shown once the page is drawn, as the browser shows its window: not while the page is fetched.
wm withdraw .
floor_window
set address $url
set token [http::geturl $url]
set body [http::data $token]
http::cleanup $token
make_fonts .frame.browser
draw_items_known .frame.browser [read_items $file]
.frame.browser configure -yscrollcommand {.frame.scrolly set} \
    -xscrollcommand {.frame.scrollx set}
wm deiconify .
