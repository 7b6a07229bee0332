# pelaro.tcl: the whole user interface of the browser: window, menus, dialogs, navigation,
# the page renderer and the link map. The host evaluates it once at start-up; its last
# commands load the start address, and from then on Tk events drive everything.

encoding system utf-8

wm title . "Pelaro"
wm geometry . 500x500

Nubo_Library_Init

# The address bar, and the frame that holds the page canvas.
frame .addressbar
pack .addressbar -side top -fill x
label .addressbar.label -text "URL: "
pack .addressbar.label -side left
entry .addressbar.url -textvariable address
pack .addressbar.url -fill both -expand true -side left
button .addressbar.jump -text [get_message Jump Jump] -command move_to_url
pack .addressbar.jump -side right
frame .frame
canvas .frame.browser -background white

menu .m -type menubar

image create photo logo -file ./pelaro.gif
wm iconphoto . logo

# A redirect has been followed: the address bar shows where it led, keeping an explicit port,
# so that links on the new page resolve against the server that actually answered.
proc change_url {} {
    global address protocol hostname path port
    set address "$protocol://$hostname"
    if {[info exists port] && $port ne ""} {
        append address ":$port"
    }
    append address $path
}

# The About dialog; asking for it while it is shown does nothing.
proc about_dialog {} {
    global PELARO_VERSION
    if {[winfo exists .infodlg]} {
        return
    }
    toplevel .infodlg
    wm title .infodlg [get_message About About]
    frame .infodlg.f1
    pack .infodlg.f1 -fill both -expand true -padx 5 -pady 5
    button .infodlg.f1.logo -image logo \
        -command {set address http://www.example.org/pelaro; move_to_url}
    pack .infodlg.f1.logo -side left
    frame .infodlg.f1.f2
    pack .infodlg.f1.f2 -fill both -expand true
    button .infodlg.f1.f2.button -text "OK" -command {destroy .infodlg}
    pack .infodlg.f1.f2.button -side bottom
    set lines [list \
        "[get_message Version {Pelaro Version}] $PELARO_VERSION" \
        [get_message Email "Written by the Pelaro developers <pelaro@example.org>"] \
        "" \
        [get_message Copyright "Copyright (C) 2026 the Pelaro developers"] \
        "" \
        [get_message License "Pelaro is free software under the MIT License."]]
    label .infodlg.f1.f2.text -justify left -text [join $lines "\n"]
    pack .infodlg.f1.f2.text -side right -anchor n
    # Escape or Return anywhere in the dialog closes it, as OK does.
    bind .infodlg <Escape> {destroy .infodlg}
    bind .infodlg <Return> {destroy .infodlg}
    focus .infodlg.f1.f2.button
}

. configure -menu .m
.m add cascade -label [get_message File File] -underline 0 -menu .m.m1
.m add command -label [get_message About About] -underline 0 -command about_dialog

set linkx {}
set linky {}
set linkw {}
set linkh {}
set links {}
set page_box ""
array set link_cells {}
set links_indexed 1

# The Open dialog, built anew each time. It waits without a grab, so the main window stays
# usable meanwhile; Jump, Return and the window manager's close all load the entry's text.
proc open_dialog {} {
    global flag address
    if {[winfo exists .dlg]} {
        return
    }
    toplevel .dlg
    wm title .dlg [get_message Open Open]
    frame .dlg.f1
    pack .dlg.f1 -fill x -expand true -side top
    label .dlg.f1.label -text "URL: "
    pack .dlg.f1.label -side left
    entry .dlg.f1.text
    pack .dlg.f1.text -fill both -expand true -side right
    frame .dlg.f2
    pack .dlg.f2
    button .dlg.f2.button -text [get_message Jump Jump] -command {set flag 1}
    button .dlg.f2.button2 -text [get_message Cancel Cancel] -command {set flag 2}
    pack .dlg.f2.button .dlg.f2.button2 -side left -fill both -expand true -padx 5
    wm protocol .dlg WM_DELETE_WINDOW {set flag 1}
    bind .dlg.f1.text <Return> {set flag 1}
    bind .dlg <Escape> {set flag 2}
    focus .dlg.f1.text
    # Destroyed by anything else (the main window closing with it), the dialog cancels, so
    # that the wait below cannot outlive it.
    bind .dlg <Destroy> {if {"%W" eq ".dlg"} {set flag 2}}
    tkwait variable flag
    if {[catch {winfo exists .dlg} shown] || !$shown} {
        return
    }
    set choice $flag
    if {$choice == 1} {
        set address [.dlg.f1.text get]
    }
    bind .dlg <Destroy> {}
    wm withdraw .dlg
    destroy .dlg
    if {$choice == 1} {
        move_to_url
    }
}

menu .m.m1 -tearoff no
.m.m1 add command -label [get_message Open Open] -underline 0 -command open_dialog
.m.m1 add separator
.m.m1 add command -label [get_message Quit Quit] -underline 0 -command {exit 0}

# The font of family Times at a size: one named font per size, made when first needed and then
# kept. Each is held by a hidden item of the canvas, so that Tk keeps it open: measuring a font
# that nothing uses makes Tk open it again on every call. Hidden items have no bounding box, so
# they change neither the scroll region nor the clicks.
proc times {size} {
    global times_fonts
    if {![info exists times_fonts($size)]} {
        set times_fonts($size) [font create times$size -family Times -size $size]
        .frame.browser create text 0 0 -text "" -font $times_fonts($size) -state hidden \
            -tags font_holder
    }
    return $times_fonts($size)
}

# Moves the pen held in the caller's variables to the start of the next line.
proc newline {xvar yvar fontvar} {
    upvar 1 $xvar x $yvar y $fontvar font
    incr y [font metrics $font -linespace]
    set x 0
}

# Draws one run of text with its top left corner at x y and returns its width, by which the
# caller moves the pen on. A run inside a link is blue, underlined on the bottom edge of its line
# box, and recorded in the link map with that box. Pen and font come as arguments and only link
# runs touch the globals: a page's runs are counted in hundreds of thousands.
proc draw_run {x y font text link} {
    set width [font measure $font $text]
    if {$link eq ""} {
        .frame.browser create text $x $y -text $text -anchor nw -font $font -tags rendered
        return $width
    }
    global linkx linky linkw linkh links
    .frame.browser create text $x $y -text $text -anchor nw -font $font -tags rendered \
        -fill blue
    set height [font metrics $font -linespace]
    lappend linkx $x
    lappend linky $y
    lappend linkw $width
    lappend linkh $height
    lappend links $link
    set bottom [expr {$y + $height}]
    .frame.browser create line $x $bottom [expr {$x + $width}] $bottom -fill blue \
        -tags rendered
    return $width
}

# Draws the page in the host's response buffer, one tag or text run at a time, line by line
# and without wrapping. The two scripts run in this procedure's frame, so they share its
# title, wintitle and link.
proc html_render {} {
    global renx reny current_font
    # The host sets tagname, tagattr and data in this frame for every token; naming them here
    # gives each a slot of the frame, which is cheaper than an entry made and removed per token.
    unset -nocomplain tagname tagattr data
    set renx 0
    set reny 0
    set current_font [times 14]
    set title 0
    set wintitle ""
    set link ""
    Nubo_Parse_HTML {
        switch -- [string tolower $tagname] {
            title   {set title 1}
            /title  {set title 0}
            h1      {newline renx reny current_font; set current_font [times 34]}
            h2      {newline renx reny current_font; set current_font [times 30]}
            h3      {newline renx reny current_font; set current_font [times 24]}
            h4      {newline renx reny current_font; set current_font [times 20]}
            h5      {newline renx reny current_font; set current_font [times 18]}
            h6      {newline renx reny current_font; set current_font [times 16]}
            /h1 - /h2 - /h3 - /h4 - /h5 -
            /h6     {newline renx reny current_font; set current_font [times 14]}
            p - /p  {newline renx reny current_font}
            dt - dl {newline renx reny current_font}
            dd      {newline renx reny current_font; set renx 64}
            /dl     {newline renx reny current_font}
            br      {newline renx reny current_font}
            hr      {newline renx reny current_font}
            a       {set link [Nubo_Attr_HTML $tagattr href]}
            /a      {set link ""}
            img {
                set alt [Nubo_Attr_HTML $tagattr alt]
                if {$alt eq ""} {
                    set alt IMG
                }
                incr renx [draw_run $renx $reny $current_font "\[$alt\]" $link]
            }
        }
    } {
        # Plain runs, the bulk of a page, are drawn here rather than through draw_run.
        if {$title} {
            append wintitle $data
        } elseif {$link eq ""} {
            .frame.browser create text $renx $reny -text $data -anchor nw -font $current_font \
                -tags rendered
            incr renx [font measure $current_font $data]
        } else {
            incr renx [draw_run $renx $reny $current_font $data $link]
        }
    }
    if {$wintitle ne ""} {
        wm title . "Pelaro - $wintitle"
    }
}

# Loads the address in the address bar in place of the current page. The previous page and its
# links go first, so that a load that fails leaves nothing of it behind.
proc move_to_url {} {
    global linkx linky linkw linkh links message PELARO_VERSION page_box
    .frame.browser delete rendered
    set linkx {}
    set linky {}
    set linkw {}
    set linkh {}
    set links {}
    # Until the next refresh the pointer sees an empty canvas, as it is now.
    set page_box ""
    index_links
    set url [.addressbar.url get]
    set message "[get_message Loading Loading] $url"
    wm title . "Pelaro - $url"
    if {$url eq "about:"} {
        set page [get_message about_html_start \
                      "<html><head></head><body><h1>about:</h1><hr>Pelaro Version "]
        append page $PELARO_VERSION [get_message about_html_end \
            "<br>Copyright (C) 2026 the Pelaro developers</body></html>"]
        set_internal data $page
        set_internal type "text/html"
        html_render
        set message [get_message Loaded Loaded]
    } else {
        set status [Nubo_Create $url]
        if {$status eq "0"} {
            Nubo_Set_Method "GET"
            Nubo_Set_Path [Nubo_Parsed_Path]
            Nubo_Send_Request
            # Nubo_Send_Request sets content_type in this procedure's own frame.
            if {$content_type eq "text/html"} {
                html_render
                set message [get_message Loaded Loaded]
            }
        }
    }
    refresh
}

bind .addressbar.url <Return> move_to_url

# Fits the canvas's scrolling to what is drawn; the view is not reset. The box of everything
# drawn is kept for the pointer bindings, and the link map is indexed for them: the box walks
# every item and the index every link, which no pointer event can afford. The index is made
# once the page is on the screen (idle handlers run in the order they were asked for, after the
# canvas's redraw), or by the first lookup that comes before that.
proc refresh {} {
    global page_box links_indexed
    set page_box [.frame.browser bbox all]
    .frame.browser configure -scrollregion $page_box \
        -yscrollcommand {.frame.scrolly set} -xscrollcommand {.frame.scrollx set}
    set links_indexed 0
    after cancel index_stale_links
    after idle index_stale_links
}

scrollbar .frame.scrolly -command {.frame.browser yview}
scrollbar .frame.scrollx -command {.frame.browser xview} -orient horizontal
set message "Welcome to Pelaro Version $PELARO_VERSION"
label .frame.message -textvariable message -anchor w
grid .frame.browser -row 0 -column 0 -sticky news
grid .frame.scrolly -row 0 -column 1 -sticky news
grid .frame.scrollx -row 1 -column 0 -sticky news
grid .frame.message -row 2 -column 0 -sticky news
pack .frame -fill both -expand true
grid rowconfigure .frame 0 -weight 1
grid columnconfigure .frame 0 -weight 1

# The pointer's position in page coordinates: the window position plus the part of the page
# scrolled out of view, measured against the right and bottom edges of everything drawn (the
# box that refresh took). Empty when the canvas holds nothing drawn.
proc page_point {x y} {
    global page_box
    if {$page_box eq ""} {
        return ""
    }
    set px [expr {$x + [lindex $page_box 2] * [lindex [.frame.scrollx get] 0]}]
    set py [expr {$y + [lindex $page_box 3] * [lindex [.frame.scrolly get] 0]}]
    return [list $px $py]
}

# Indexes the link map as it stands: link_cells(COLUMN,ROW) lists, in map order, the entries
# whose rectangle reaches into that cell of 512 x 32 pixels, so that a lookup visits only the
# links near its point: a few, even where short links stand line after line. A cell is
# entier(x) >> 9, entier(y) >> 5: any rising function of the coordinate would do, since a
# rectangle holding a point then reaches into the point's cell.
proc index_links {} {
    global linkx linky linkw linkh link_cells links_indexed
    unset -nocomplain link_cells
    array set link_cells {}
    set i 0
    foreach x $linkx y $linky w $linkw h $linkh {
        set c0 [expr {entier($x) >> 9}]
        set c1 [expr {entier($x + $w) >> 9}]
        set r0 [expr {entier($y) >> 5}]
        set r1 [expr {entier($y + $h) >> 5}]
        if {$c0 == $c1 && $r0 == $r1} {
            lappend link_cells($c0,$r0) $i
        } else {
            for {set r $r0} {$r <= $r1} {incr r} {
                for {set c $c0} {$c <= $c1} {incr c} {
                    lappend link_cells($c,$r) $i
                }
            }
        }
        incr i
    }
    set links_indexed 1
}

proc index_stale_links {} {
    global links_indexed
    if {!$links_indexed} {
        index_links
    }
}

# The index of the first link rectangle holding the point, edges included; -1 for none. The
# point's cell lists every entry that can hold it, in map order, so the first hit there is the
# first in the whole map.
proc link_at {px py} {
    global linkx linky linkw linkh link_cells links_indexed
    if {!$links_indexed} {
        index_links
    }
    set cell [expr {entier($px) >> 9}],[expr {entier($py) >> 5}]
    if {![info exists link_cells($cell)]} {
        return -1
    }
    foreach i $link_cells($cell) {
        set x [lindex $linkx $i]
        set y [lindex $linky $i]
        if {$x <= $px && $px <= $x + [lindex $linkw $i]
                && $y <= $py && $py <= $y + [lindex $linkh $i]} {
            return $i
        }
    }
    return -1
}

proc pointer_motion {x y} {
    set point [page_point $x $y]
    if {$point eq ""} {
        return
    }
    if {[link_at {*}$point] >= 0} {
        . configure -cursor hand2
    } else {
        . configure -cursor left_ptr
    }
}

# Follows the first link under the pointer, then writes the page coordinates of the click as
# one line; a reader at the other end of a pipe sees each line at once.
proc pointer_click {x y} {
    global address links
    set point [page_point $x $y]
    if {$point eq ""} {
        return
    }
    set i [link_at {*}$point]
    if {$i >= 0} {
        set address [url_parse [.addressbar.url get] [lindex $links $i]]
        move_to_url
    }
    puts [join $point " "]
    flush stdout
}

bind .frame.browser <Motion> {pointer_motion %x %y}
bind .frame.browser <Button-1> {pointer_click %x %y}

# The page canvas leaves its pointer events to its bindings: Tk's own search for the item under
# the pointer (for item bindings and the `current` tag, neither of which the page uses) would
# visit every item of the page on every motion, press and release, and again at each redraw.
canvas_no_pick .frame.browser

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
bind .frame.browser <Button-4> {wheel y 1}
bind .frame.browser <Button-5> {wheel y -1}
bind .frame.browser <Shift-Button-4> {wheel x 1}
bind .frame.browser <Shift-Button-5> {wheel x -1}
bind .frame.browser <MouseWheel> {wheel y [expr {%D / 120.0}]}
bind .frame.browser <Shift-MouseWheel> {wheel x [expr {%D / 120.0}]}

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

# A click on the page takes the focus out of the address bar, so that the keys scroll again.
# The click has a binding tag of its own, apart from the link bindings of the canvas.
bindtags .frame.browser [linsert [bindtags .frame.browser] 1 page_focus]
bind page_focus <ButtonPress-1> {focus %W}

# Ctrl+L: to the address bar, its text selected, ready to be typed over.
proc address_bar_focus {} {
    focus .addressbar.url
    .addressbar.url selection range 0 end
    .addressbar.url icursor end
}
bind . <Control-Key-l> address_bar_focus
bind . <Control-Key-L> address_bar_focus

move_to_url
refresh
