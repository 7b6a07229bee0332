# bench/glyphs_floor.tcl: the ideograph page's one item in a bare wish, with Xft's stock glyph
# cache: the run measured as the browser measures it, the text item made, its first paint and
# one scroll step with its redraw, in seconds, on one line.
# Usage: wish glyphs_floor.tcl TEXT-FILE (the run, in UTF-8)
source [file join [file dirname [info script]] floor_lib.tcl]
set f [open [lindex $argv 0] r]
fconfigure $f -encoding utf-8
set text [read $f]
close $f
wm geometry . 500x500
pack [canvas .c -background white] -fill both -expand true
make_fonts .c
update

proc seconds {script} {
    set t [clock microseconds]
    uplevel 1 $script
    return [expr {([clock microseconds] - $t) / 1e6}]
}
set measure [seconds {font measure times14 $text}]
set item [seconds {.c create text 0 0 -text $text -anchor nw -font times14 -tags rendered}]
.c configure -scrollregion [.c bbox all]
set first_paint [seconds {update; winfo pointerxy .}]
set step [seconds {.c xview scroll 1 units; update idletasks; winfo pointerxy .}]
puts [list $measure $item $first_paint $step]
exit 0
