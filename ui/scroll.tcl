# scroll.tcl: scrolling the page with the wheel and the keys, and the click on the page that
# takes the keyboard back to it.

# Scrolling with the wheel and the keys. A wheel step moves the page by five lines of body
# text, the arrow keys by one; Shift turns the wheel sideways.
set scroll_line 20

# Moves the view of the page by a number of pixels along x or y, within what is drawn.
proc scroll_page {axis pixels} {
    set region [.frame.browser cget -scrollregion]
    if {[llength $region] != 4} {
        return
    }
    lassign $region x1 y1 x2 y2
    set extent [expr {$axis eq "x" ? $x2 - $x1 : $y2 - $y1}]
    if {$extent <= 0} {
        return
    }
    set first [lindex [.frame.browser ${axis}view] 0]
    .frame.browser ${axis}view moveto [expr {$first + double($pixels) / $extent}]
}

# One wheel event: X11 reports a notch as button 4 (up) or 5 (down), other platforms as a
# MouseWheel delta of 120 a notch, positive upwards.
proc wheel {axis notches} {
    global scroll_line
    scroll_page $axis [expr {round(-$notches * 5 * $scroll_line)}]
}
# On the page canvas's binding tag page_wheel (the spine gives the canvas its tags).
bind page_wheel <Button-4> {wheel y 1}
bind page_wheel <Button-5> {wheel y -1}
bind page_wheel <Shift-Button-4> {wheel x 1}
bind page_wheel <Shift-Button-5> {wheel x -1}
bind page_wheel <MouseWheel> {wheel y [expr {%D / 120.0}]}
bind page_wheel <Shift-MouseWheel> {wheel x [expr {%D / 120.0}]}

# The page keys work wherever the focus is in the main window, except in an entry: there the
# same keys edit the text, so the address bar keeps its cursor keys.
proc page_key {w key} {
    global scroll_line
    if {[winfo class $w] eq "Entry"} {
        return
    }
    switch -- $key {
        Prior {.frame.browser yview scroll -1 pages}
        Next  {.frame.browser yview scroll 1 pages}
        Home  {.frame.browser yview moveto 0}
        End   {.frame.browser yview moveto 1}
        Up    {scroll_page y -$scroll_line}
        Down  {scroll_page y $scroll_line}
        Left  {scroll_page x -$scroll_line}
        Right {scroll_page x $scroll_line}
    }
}
foreach key {Prior Next Home End Up Down Left Right} {
    bind . <Key-$key> [list page_key %W $key]
}

# A click on the page takes the focus out of the address bar, so that the keys scroll again
# (the page canvas's binding tag page_focus, apart from the link bindings).
bind page_focus <ButtonPress-1> {focus %W}
