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

# Alt and a letter take the menu bar's first entry whose underlined letter it is, in any case,
# F10 its first entry, as Tk's own keyboard traversal does, but on the bar that is shown. Tk's
# traversal (bound on "all") looks for the bar among the main window's children and takes .m,
# which is never mapped: the bar on the screen is the clone of .m that Tk made for the window,
# and the global grab of the unmapped .m fails ("grab failed: window not viewable"). The
# binding on the main window runs before the one on "all" and ends the event there.
proc menu_traverse {char} {
    set bar ""
    foreach w [winfo children .] {
        if {[winfo class $w] eq "Menu" && [$w cget -type] eq "menubar" && [winfo viewable $w]} {
            set bar $w
            break
        }
    }
    if {$bar eq "" || ($char ne "" && [menu_mnemonic_entry $bar $char] eq "")} {
        return
    }
    tk_menuSetFocus $bar
    set ::tk::Priv(window) $bar
    tk::SaveGrabInfo $bar
    # Another application's grab makes a global one fail; a grab of the application's own
    # still takes its pointer events.
    if {[catch {grab -global $bar}]} {
        catch {grab $bar}
    }
    if {$char eq ""} {
        tk::MenuFirstEntry $bar
    } else {
        tk::TraverseWithinMenu $bar $char
    }
}

# The index of the first entry of a menu whose underlined character is `char`, letter case
# aside; "" for none.
proc menu_mnemonic_entry {m char} {
    set char [string tolower $char]
    set last [$m index last]
    if {$last eq "none"} {
        return ""
    }
    for {set i 0} {$i <= $last} {incr i} {
        if {[$m type $i] in {cascade command checkbutton radiobutton}
                && [string tolower [string index [$m entrycget $i -label] \
                                        [$m entrycget $i -underline]]] eq $char} {
            return $i
        }
    }
    return ""
}
bind . <Alt-Key> {menu_traverse %A; break}
bind . <F10> {menu_traverse ""; break}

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

# The bounds of every page. A page is drawn up to item_budget canvas items, which keeps the
# browser's memory bounded whatever the page (bench/memory_bench.tcl measures what an item
# takes). A whole load, fetch and drawing, ends within load_limit_ms milliseconds of its start.
# No item reaches past page_edge pixels, which Tk's 32-bit coordinates hold with room to spare.
# What a bound leaves out is not drawn, and the page then ends with a line that says so.
set item_budget 1000000
set load_limit_ms 60000
set page_edge [expr {1 << 30}]

# The font of family Times at a size: one named font per size, made when first needed and then
# kept. Each is held by a hidden item of the canvas, so that Tk keeps it open: measuring a font
# that nothing uses makes Tk open it again on every call. Hidden items have no bounding box, so
# they change neither the scroll region nor the clicks. The font's linespace is kept in
# line_height: one value, which every link entry in that font shares.
proc times {size} {
    global times_fonts line_height
    if {![info exists times_fonts($size)]} {
        set font [font create times$size -family Times -size $size]
        .frame.browser create text 0 0 -text "" -font $font -state hidden -tags font_holder
        set line_height($font) [font metrics $font -linespace]
        set times_fonts($size) $font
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
# caller moves the pen on; a caller that has measured the run gives its width. A run inside a
# link is blue, underlined on the bottom edge of its line box, and recorded in the link map with
# that box. Pen and font come as arguments and only link runs touch the globals: a page's runs
# are counted in hundreds of thousands.
proc draw_run {x y font text link {width ""}} {
    if {$width eq ""} {
        set width [font measure $font $text]
    }
    if {$link eq ""} {
        .frame.browser create text $x $y -text $text -anchor nw -font $font -tags rendered
        return $width
    }
    global linkx linky linkw linkh links line_height
    .frame.browser create text $x $y -text $text -anchor nw -font $font -tags rendered \
        -fill blue
    set height $line_height($font)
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

# The index of the last character to keep so that a text cut after it keeps whole characters:
# `end`, or the one after it when `end` is the first half of a character beyond U+FFFF (a pair
# of surrogates in Tcl's strings).
proc whole_end {text end} {
    if {$end + 1 < [string length $text]} {
        scan [string index $text $end] %c code
        if {$code >= 0xD800 && $code <= 0xDBFF} {
            incr end
        }
    }
    return $end
}

# The number of the first characters of `text`, drawn in `font`, that fit in `room` pixels,
# whole characters only; the whole text does not fit.
proc fit_prefix {text room font} {
    set fits 0
    set over [string length $text]
    while {$over - $fits > 1} {
        set mid [expr {($fits + $over) / 2}]
        if {[font measure $font [string range $text 0 $mid-1]] <= $room} {
            set fits $mid
        } else {
            set over $mid
        }
    }
    if {$fits > 0 && [whole_end $text [expr {$fits - 1}]] >= $fits} {
        incr fits -1        ;# the first half of a pair: the pair goes
    }
    return $fits
}

# How much of a run drawn at x fits within the page's bounds, in pieces of whole characters:
# {PIECES WHY}, PIECES a list of {TEXT WIDTH}, WHY "" when all of the run fits, "edge" when the
# right edge cuts it and "time" when the render's deadline does. The pieces are of 512
# characters (the last one fewer): a width of so few never passes what font measure's int holds,
# and the clock is read between them, so that even a run of characters slow to measure stops in
# time; and each is drawn as an item of its own, as Tk puts an item on the window from its start
# in 16-bit coordinates and draws nothing of it more than 32767 pixels on, so that a line of
# megabytes drawn as one item could not be seen where it ends. Drawing the measured part takes
# up to twice as long as measuring it (the canvas lays the text out again), so measuring stops
# a third of the way from its start to the deadline.
proc fit_run {text x font deadline} {
    global page_edge
    set length [string length $text]
    set began [clock milliseconds]
    set pieces {}
    set start 0
    while {$start < $length} {
        set end [whole_end $text [expr {$start + 511}]]
        set piece [string range $text $start $end]
        set width [font measure $font $piece]
        if {$x + $width > $page_edge} {
            set fits [fit_prefix $piece [expr {$page_edge - $x}] $font]
            if {$fits > 0} {
                set piece [string range $piece 0 $fits-1]
                lappend pieces [list $piece [font measure $font $piece]]
            }
            return [list $pieces edge]
        }
        lappend pieces [list $piece $width]
        incr x $width
        set start [expr {$end + 1}]
        if {$start < $length} {
            set now [clock milliseconds]
            if {$now + 2 * ($now - $began) >= $deadline} {
                return [list $pieces time]
            }
        }
    }
    return [list $pieces ""]
}

# Ends the page where a bound stopped it: one more line says that the rest was not drawn, and
# the walk reads no further.
proc page_cut {} {
    global renx reny current_font line_height
    set renx 0
    incr reny $line_height($current_font)
    .frame.browser create text 0 $reny -anchor nw -font [times 14] -tags rendered \
        -text [get_message Not_drawn "The rest of the page was not drawn."]
    stop_html_walk
}

# The walk's watch (watch_html_walk), which the walk calls in html_render's frame once the
# tokens since the last check weigh what that check granted: a text run outside the title it
# draws the careful way, and the text script leaves it (continue); for a tag, or the title's
# text, it only checks, and their scripts run as always.
proc bounded_token {} {
    upvar 1 data data title title
    if {[info exists data] && !$title} {
        uplevel 1 [list bounded_run $data]
        return -code continue
    }
    uplevel 1 bounded_run
}

# The careful way of drawing a run, for the image labels (the tag script's) and the text runs
# that come to the walk's watch (bounded_token, which gives no run for a tag). It checks the
# page's bounds (the deadline, the budget), draws what fits of the run, and grants the weight
# that the walk's tokens may take till the next check. Runs in html_render's frame.
#
# The grant, in the walk's weights (a tag weighs 1, a text run its bytes and 1 more), is at
# most 8192: characters slow to measure take well under a second so, and a run that the text
# script draws is too short for its width to pass what font measure's int holds. It is at most
# half the items left, as each run may be a link of two; and, no character being wider than
# 32767 pixels (Xft keeps an advance in 16 bits), no more than keeps the pen off the right
# edge. A line break moves the pen down by a linespace, some tens of pixels, so 8192 of them
# stay far from the bottom edge, 2^30 whatever a test makes of page_edge; no page within the
# network's 64 MiB gets near it, a page that a script sets may.
#
# bounded_run ?TEXT?: with no TEXT, the check alone (a tag's).
proc bounded_run {args} {
    upvar 1 link link started started probes probes fonts fonts
    global renx reny current_font page_edge item_budget load_limit_ms times_fonts
    # The drawing stops a sixtieth of the limit early (1 s of 60), which covers the last tokens
    # between two checks and the refresh after the drawing.
    set deadline [expr {$started + $load_limit_ms - $load_limit_ms / 60}]
    # The number of items drawn: the canvas numbers its items in the order they are made, so
    # a hidden probe made now has the number of the first one that html_render made, and one
    # more for every item since: the page's, the other probes and the items that hold fonts
    # made since (times).
    lappend probes [.frame.browser create line 0 0 0 0 -state hidden]
    set items [expr {[lindex $probes end] - [lindex $probes 0] - ([llength $probes] - 1)
                     - ([array size times_fonts] - $fonts)}]
    set cost [expr {[llength $args] == 0 ? 0 : $link eq "" ? 1 : 2}]
    if {[clock milliseconds] >= $deadline || $items + $cost > $item_budget
            || $reny > (1 << 30) - (1 << 24)} {
        page_cut
        return
    }
    if {[llength $args] == 0} {
        # a tag: nothing to draw
    } elseif {$renx <= $page_edge - (1 << 28) && [string length [lindex $args 0]] <= 8192} {
        incr renx [draw_run $renx $reny $current_font [lindex $args 0] $link]
    } elseif {$renx <= $page_edge} {
        # Else the line was cut at the edge, and the rest of it is not drawn.
        lassign [fit_run [lindex $args 0] $renx $current_font $deadline] pieces why
        foreach piece $pieces {
            lassign $piece text width
            incr renx [draw_run $renx $reny $current_font $text $link $width]
        }
        if {$why eq "edge"} {
            set renx [expr {$page_edge + 1}]
        } elseif {$why eq "time"} {
            page_cut
            return
        }
    }
    set grant [expr {min(8192, ($item_budget - $items - $cost) / 2,
                         ($page_edge - $renx) / 32768)}]
    watch_html_walk [expr {max(0, $grant)}] bounded_token
}

# Sets the main window's title, cut to 4096 characters with "…" in place of the rest: X and
# Tk take a title of that length, while a title of megabytes (a page's, or an address) can end
# the program with an X error.
proc window_title {text} {
    wm title . [cut_text $text]
}

# `text`, or its first 4095 whole characters and "…" when it is longer than 4096.
proc cut_text {text} {
    if {[string length $text] <= 4096} {
        return $text
    }
    set end [whole_end $text 4094]
    if {$end > 4094} {
        set end 4093        ;# a pair of surrogates would end past the cut: it goes whole
    }
    return "[string range $text 0 $end]\u2026"
}

# Draws the page in the host's response buffer, one tag or text run at a time, line by line
# and without wrapping. The two scripts run in this procedure's frame, so they share its
# title, wintitle and link, and the bounds' state: when the load started (load_started, which
# move_to_url sets for it, else now), and what bounded_run keeps between its checks. The walk
# calls bounded_run back every few thousand bytes of the page (watch_html_walk), so that the
# quick way of the text script costs the bounds nothing.
proc html_render {} {
    global renx reny current_font load_started line_height linkx linky linkw linkh links
    # The host sets tagname, tagattr and data in this frame for every token; naming them here
    # gives each a slot of the frame, which is cheaper than an entry made and removed per token.
    # So have the scripts' own: the lowered tag name, width (text_item sets it for every run),
    # and a link run's height and bottom.
    unset -nocomplain tagname tagattr data tag width height bottom
    if {[info exists load_started]} {
        set started $load_started
        unset load_started
    } else {
        set started [clock milliseconds]
    }
    # The bounds' state (bounded_run): the probes by which it counts the page's items, which
    # go when the walk ends (deleting an item among the walk's makes every item made after it
    # slower), and the fonts made so far; the walk's first token checks at once.
    set probes [list [.frame.browser create line 0 0 0 0 -state hidden]]
    set fonts [array size ::times_fonts]
    watch_html_walk 0 bounded_token
    set renx 0
    set reny 0
    set current_font [times 14]
    set title 0
    set wintitle ""
    set link ""
    Nubo_Parse_HTML {
        switch -- [set tag [string tolower $tagname]] {
            title   {set title 1}
            /title  {set title 0}
            h1 - h2 - h3 - h4 - h5 - h6 - /h1 - /h2 - /h3 - /h4 - /h5 - /h6 -
            p - /p - dt - dl - dd - /dl - br - hr {
                # A new line, as newline makes it (written out here: a procedure call costs
                # more than the line break itself), by the linespace of the font in force
                # before the tag's own change.
                incr reny $line_height($current_font)
                set renx 0
                switch -- $tag {
                    h1 {set current_font [times 34]}
                    h2 {set current_font [times 30]}
                    h3 {set current_font [times 24]}
                    h4 {set current_font [times 20]}
                    h5 {set current_font [times 18]}
                    h6 {set current_font [times 16]}
                    /h1 - /h2 - /h3 - /h4 - /h5 - /h6 {set current_font [times 14]}
                    dd {set renx 64}
                }
            }
            a       {set link [Nubo_Attr_HTML $tagattr href]}
            /a      {set link ""}
            img {
                set alt [Nubo_Attr_HTML $tagattr alt]
                if {$alt eq ""} {
                    set alt IMG
                }
                bounded_run "\[$alt\]"
            }
        }
    } {
        # Plain runs, the bulk of a page, are drawn here rather than through draw_run. A title
        # is kept no longer than the window takes it (window_title). text_item gives the width
        # that font measure would, from the layout the canvas made for the item, so that each
        # run is laid out once.
        if {$title} {
            if {[string length [append wintitle $data]] > 8192} {
                set wintitle [cut_text $wintitle]
            }
        } elseif {$link eq ""} {
            text_item .frame.browser $renx $reny $data width -font $current_font -tags rendered
            incr renx $width
        } else {
            # A link run, as draw_run draws, records and underlines it (written out here: the
            # call of a procedure with its globals costs more than the rest of the run).
            text_item .frame.browser $renx $reny $data width -font $current_font \
                -tags rendered -fill blue
            set height $line_height($current_font)
            lappend linkx $renx
            lappend linky $reny
            lappend linkw $width
            lappend linkh $height
            lappend links $link
            set bottom [expr {$reny + $height}]
            .frame.browser create line $renx $bottom [incr renx $width] $bottom -fill blue \
                -tags rendered
        }
    }
    .frame.browser delete {*}$probes
    if {$wintitle ne ""} {
        window_title "Pelaro - $wintitle"
    }
}

# Loads the address in the address bar in place of the current page. The previous page and its
# links go first, so that a load that fails leaves nothing of it behind.
proc move_to_url {} {
    global linkx linky linkw linkh links message PELARO_VERSION page_box load_started
    set started [clock milliseconds]
    .frame.browser delete rendered
    reading_reset
    set linkx {}
    set linky {}
    set linkw {}
    set linkh {}
    set links {}
    # Until the next refresh the pointer sees an empty canvas, as it is now.
    set page_box ""
    index_links
    set url [.addressbar.url get]
    set message "[get_message Loading Loading] [cut_text $url]"
    window_title "Pelaro - $url"
    if {$url eq "about:"} {
        set page [get_message about_html_start \
                      "<html><head></head><body><h1>about:</h1><hr>Pelaro Version "]
        append page $PELARO_VERSION [get_message about_html_end \
            "<br>Copyright (C) 2026 the Pelaro developers</body></html>"]
        set_internal data $page
        set_internal type "text/html"
        set load_started $started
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
                set load_started $started
                html_render
                set message [get_message Loaded Loaded]
            }
        }
    }
    refresh
    set ::load_end [server_time]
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

# A press that the X server stamped before the last load ended was made while the load held
# the window, on the page the user saw until then: queued meanwhile, it would act on the new
# page's links before they were ever on the screen. Event times (%t) are the X server's clock
# in milliseconds, which Tcl's clock is not, so move_to_url ends by reading that clock
# (server_time) into load_end. A press in load_end's own millisecond may have come before the
# end, and counts as made during the load. The clock wraps around at 2^32, so the times are
# compared by their difference; 0 is X's "no time" (`event generate` without -time), never
# dropped.
proc made_during_load {time} {
    global load_end
    if {$time == 0 || ![info exists load_end]} {
        return 0
    }
    set ahead [expr {($time - $load_end) & 0xFFFFFFFF}]
    return [expr {$ahead == 0 || $ahead >= 0x80000000}]
}

# Follows the first link under the pointer, then writes the page coordinates of the click as
# one line; a reader at the other end of a pipe sees each line at once. A press made during the
# last load does neither.
proc pointer_click {x y {time 0}} {
    global address links
    if {[made_during_load $time]} {
        return
    }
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
bind .frame.browser <Button-1> {pointer_click %x %y %t}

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

# Reading aids: finding text in the page, selecting and copying it, and reaching links from the
# keyboard. What they draw (a match, the selection, the focus mark on a link) carries the tag
# `reading`, never `rendered`, and lies within the boxes of the runs it covers, so that the
# page's items, its box and its link map stay exactly as the renderer left them. move_to_url
# drops it all with the page (reading_reset).

# The page's text: the runs in drawing order, those of one line joined as drawn and the lines
# by a newline, with where each run and each line starts in it. A line is the runs drawn with
# the same top. It is read from the canvas once per page, when a search or a selection first
# needs it (a page holds hundreds of thousands of runs); from then on a search is a string
# search and a point or an offset a bisection.
proc page_text_forget {} {
    global page_text page_lower page_text_ends
    set page_text ""
    set page_lower ""
    set page_text_ends ""
    foreach list {run_start run_item run_x run_font line_start line_run line_y line_height} {
        global page_$list
        set page_$list {}
    }
}
page_text_forget

# Whether the page's text was read from the page now drawn: the items that began and ended it
# are still drawn, and nothing drawn lies above the last.
proc page_text_current {} {
    global page_text_ends
    set c .frame.browser
    if {$page_text_ends eq ""} {
        return 0
    }
    lassign $page_text_ends first last
    if {$first eq ""} {
        return [expr {[$c find withtag rendered] eq ""}]
    }
    return [expr {"rendered" in [$c gettags $first] && "rendered" in [$c gettags $last]
                  && "rendered" ni [$c gettags [$c find above $last]]}]
}

# Reads the drawn page into the page's text unless it holds this page already. Offsets into an
# older page mean nothing here, so the match and the selection go with it.
proc page_text {} {
    global page_text page_lower page_text_ends page_run_start page_run_item page_run_x \
        page_run_font page_line_start page_line_run page_line_y page_line_height
    if {[page_text_current]} {
        return
    }
    reading_offsets_drop
    page_text_forget
    set c .frame.browser
    set ids [$c find withtag rendered]
    set page_text_ends [list [lindex $ids 0] [lindex $ids end]]
    set lines {}
    set line ""
    set offset 0
    set top ""
    foreach id $ids {
        if {[$c type $id] ne "text"} {
            continue
        }
        lassign [$c coords $id] x y
        set run [$c itemcget $id -text]
        set font [$c itemcget $id -font]
        if {![info exists linespace($font)]} {
            set linespace($font) [font metrics $font -linespace]
        }
        if {$y != $top} {
            if {$top ne ""} {
                lappend lines $line
                lappend page_line_height $height
                incr offset
            }
            set line ""
            set top $y
            set height 0
            lappend page_line_start $offset
            lappend page_line_run [llength $page_run_start]
            lappend page_line_y $y
        }
        lappend page_run_start $offset
        lappend page_run_item $id
        lappend page_run_x $x
        lappend page_run_font $font
        append line $run
        incr offset [string length $run]
        set height [expr {max($height, $linespace($font))}]
    }
    if {$top ne ""} {
        lappend lines $line
        lappend page_line_height $height
    }
    set page_text [join $lines \n]
    # Tcl lowers character by character, so the offsets hold in both strings.
    set page_lower [string tolower $page_text]
    # A search reads the string as fixed-width characters, which Tcl makes once and keeps with
    # it: made here, they cost the first search nothing more than any other.
    string first \n $page_lower
}

# The offsets where a line begins and ends (before its newline).
proc page_line_range {line} {
    global page_line_start page_text
    set end [lindex $page_line_start $line+1]
    return [list [lindex $page_line_start $line] \
                [expr {$end eq "" ? [string length $page_text] : $end - 1}]]
}

# The line that holds an offset; a newline belongs to the line it ends.
proc page_line_of {offset} {
    global page_line_start
    return [expr {max(0, [lsearch -sorted -integer -bisect $page_line_start $offset])}]
}

# The canvas x where the character at an offset of a line begins; at the line's end, the right
# edge of its last run.
proc page_x_of {line offset} {
    global page_text page_run_start page_run_x page_run_font page_line_run
    set run [lsearch -sorted -integer -bisect $page_run_start $offset]
    set run [expr {max($run, [lindex $page_line_run $line])}]
    set prefix [string range $page_text [lindex $page_run_start $run] $offset-1]
    return [expr {[lindex $page_run_x $run] + [font measure [lindex $page_run_font $run] $prefix]}]
}

# The last index from lo to hi of a rising list whose element is at most v; lo - 1 for none.
proc bisect_range {list v lo hi} {
    if {[lindex $list $lo] > $v} {
        return [expr {$lo - 1}]
    }
    while {$lo < $hi} {
        set mid [expr {($lo + $hi + 1) / 2}]
        if {[lindex $list $mid] <= $v} {
            set lo $mid
        } else {
            set hi [expr {$mid - 1}]
        }
    }
    return $lo
}

# The offset at a canvas point, on the line drawn at its height (between lines, the one above;
# above the page, the first): with `boundary` the character boundary nearest the point, with
# `char` the character under it. -1 when the page has no text.
proc page_offset_at {cx cy how} {
    global page_text page_line_y page_line_run page_run_start page_run_item page_run_x \
        page_run_font
    if {$page_line_y eq ""} {
        return -1
    }
    set line [expr {max(0, [lsearch -sorted -real -bisect $page_line_y $cy])}]
    lassign [page_line_range $line] begin end
    set first [lindex $page_line_run $line]
    set last [lindex $page_line_run $line+1]
    set last [expr {$last eq "" ? [llength $page_run_start] - 1 : $last - 1}]
    set run [bisect_range $page_run_x $cx $first $last]
    if {$run < $first} {
        return $begin
    }
    set start [lindex $page_run_start $run]
    set stop [expr {$run < $last ? [lindex $page_run_start $run+1] : $end}]
    set text [string range $page_text $start $stop-1]
    set y [expr {[lindex $page_line_y $line] + 1}]
    set i [.frame.browser index [lindex $page_run_item $run] @$cx,$y]
    if {$how eq "char"} {
        return [expr {min($start + $i, max($begin, $end - 1))}]
    }
    if {$i < [string length $text]} {
        set font [lindex $page_run_font $run]
        set left [font measure $font [string range $text 0 $i-1]]
        set middle [expr {$left + [font measure $font [string index $text $i]] / 2.0}]
        if {$cx >= [lindex $page_run_x $run] + $middle} {
            incr i
        }
    }
    return [expr {$start + $i}]
}

# Marks: rectangles under the text of a span of the page's text, one per line, for the match
# and the selection. mark_lines(KIND) holds the first and last line marked, mark_item(KIND,LINE)
# the rectangle of a line. Each rectangle lies inside the line's runs, from the top of the line
# to the linespace of its tallest run, and is lowered below everything drawn.
array set mark_fill {match #ffd75e selection #b5d5ff}

# Deleting by id looks up each item; deleting by tag would visit every item of the page.
proc mark_clear {kind} {
    global mark_lines mark_item
    if {![info exists mark_lines($kind)]} {
        return
    }
    unset mark_lines($kind)
    .frame.browser delete {*}[dict values [array get mark_item $kind,*]]
    array unset mark_item $kind,*
}

# Marks offsets a to b (b excluded). Only the lines that change are touched, so that a drag
# over a long selection costs what its ends cost.
proc mark_span {kind a b} {
    global mark_lines mark_item
    if {$a >= $b} {
        mark_clear $kind
        return
    }
    set n0 [page_line_of $a]
    set n1 [page_line_of [expr {$b - 1}]]
    if {![info exists mark_lines($kind)]} {
        set redraw [list $n0 $n1]
    } else {
        lassign $mark_lines($kind) o0 o1
        foreach {from to} [list $o0 [expr {min($o1, $n0 - 1)}] [expr {max($o0, $n1 + 1)}] $o1] {
            for {set line $from} {$line <= $to} {incr line} {
                .frame.browser delete $mark_item($kind,$line)
                unset mark_item($kind,$line)
            }
        }
        set redraw [list $n0 [expr {min($n1, $o0 - 1)}] [expr {max($n0, $o1 + 1)}] $n1]
        foreach line [lsort -unique -integer [list $n0 $n1 $o0 $o1]] {
            if {$line >= $n0 && $line <= $n1} {
                lappend redraw $line $line
            }
        }
    }
    set mark_lines($kind) [list $n0 $n1]
    foreach {from to} $redraw {
        for {set line $from} {$line <= $to} {incr line} {
            mark_line $kind $line $a $b
        }
    }
}

proc mark_line {kind line a b} {
    global mark_item mark_fill page_line_y page_line_height
    set c .frame.browser
    lassign [page_line_range $line] begin end
    set from [expr {max($a, $begin)}]
    set to [expr {min($b, $end)}]
    if {$from >= $to} {
        # only the line's newline is in the span
        if {[info exists mark_item($kind,$line)]} {
            $c delete $mark_item($kind,$line)
            unset mark_item($kind,$line)
        }
        return
    }
    set y [lindex $page_line_y $line]
    set box [list [page_x_of $line $from] $y [page_x_of $line $to] \
                 [expr {$y + [lindex $page_line_height $line]}]]
    if {[info exists mark_item($kind,$line)]} {
        $c coords $mark_item($kind,$line) {*}$box
    } else {
        set mark_item($kind,$line) [$c create rectangle {*}$box -fill $mark_fill($kind) \
                                        -outline "" -tags [list reading reading_$kind]]
        $c lower $mark_item($kind,$line)
    }
}

# Scrolls the page, along each axis where the box is not wholly in view, so that the box is in
# the middle of the view.
proc view_show {x1 y1 x2 y2} {
    set c .frame.browser
    set region [$c cget -scrollregion]
    if {[llength $region] != 4} {
        return
    }
    set inset [expr {[$c cget -highlightthickness] + [$c cget -borderwidth]}]
    foreach axis {x y} lo [list $x1 $y1] hi [list $x2 $y2] r0 [lrange $region 0 1] \
            r1 [lrange $region 2 3] size [list [winfo width $c] [winfo height $c]] {
        set extent [expr {$size - 2 * $inset}]
        set first [$c canvas$axis $inset]
        if {($lo >= $first && $hi <= $first + $extent) || $r1 <= $r0} {
            continue
        }
        set want [expr {($lo + $hi - $extent) / 2.0}]
        $c ${axis}view moveto [expr {($want - $r0) / double($r1 - $r0)}]
    }
}

# The canvas box of offsets a to b on a's line.
proc page_box_of {a b} {
    global page_line_y page_line_height
    set line [page_line_of $a]
    set b [expr {min($b, [lindex [page_line_range $line] 1])}]
    set y [lindex $page_line_y $line]
    return [list [page_x_of $line $a] $y [page_x_of $line $b] \
                [expr {$y + [lindex $page_line_height $line]}]]
}

# Find in page. The dialog is built anew each time, like the Open dialog, but waits for
# nothing: its keys and buttons search. A search looks for the entry's text, case-blind, from
# the match shown (the next one after it, or the one before it) and wraps at the end of the
# page. find_match is the offset and length of the match shown, find_needle its lowered text.
set find_match ""
set find_needle ""

proc find_dialog {} {
    if {[winfo exists .finddlg]} {
        raise .finddlg
        focus .finddlg.f1.text
        .finddlg.f1.text selection range 0 end
        return
    }
    toplevel .finddlg
    wm title .finddlg [get_message Find Find]
    frame .finddlg.f1
    pack .finddlg.f1 -fill x -expand true -side top
    entry .finddlg.f1.text
    pack .finddlg.f1.text -fill both -expand true -side left -padx 5 -pady 5
    frame .finddlg.f2
    pack .finddlg.f2
    button .finddlg.f2.next -text [get_message Next Next] -command {find_step 1}
    button .finddlg.f2.previous -text [get_message Previous Previous] -command {find_step -1}
    button .finddlg.f2.close -text [get_message Close Close] -command find_close
    pack .finddlg.f2.next .finddlg.f2.previous .finddlg.f2.close -side left -fill both \
        -expand true -padx 5
    label .finddlg.status -anchor w
    pack .finddlg.status -fill x -padx 5
    wm protocol .finddlg WM_DELETE_WINDOW find_close
    foreach {event dir} {<Return> 1 <KP_Enter> 1 <F3> 1 <Shift-Return> -1 <Shift-KP_Enter> -1
                         <Shift-F3> -1} {
        bind .finddlg $event [list find_step $dir]
    }
    bind .finddlg <Escape> find_close
    focus .finddlg.f1.text
}

# Closes the dialog and takes the match off the page; the main window gets back its focus.
proc find_close {} {
    global find_match
    destroy .finddlg
    set find_match ""
    mark_clear match
    focus [focus -lastfor .]
}

# Finds the next (dir 1) or the previous (dir -1) occurrence of the dialog's text.
proc find_step {dir} {
    global find_match find_needle page_lower
    if {![winfo exists .finddlg]} {
        return
    }
    set needle [string tolower [.finddlg.f1.text get]]
    set status ""
    if {$needle eq ""} {
        set at -1
    } else {
        page_text
        set n [string length $needle]
        set at [expr {$find_match eq "" ? -1 : [lindex $find_match 0]}]
        if {$dir > 0} {
            # from the match shown, or from just after it when it is this text's
            set from [expr {$at < 0 ? 0 : ($needle eq $find_needle ? $at + 1 : $at)}]
            set at [string first $needle $page_lower $from]
            if {$at < 0 && $from > 0} {
                set at [string first $needle $page_lower]
                set status [get_message WrappedToTop \
                                "Reached the end of the page, continued from the top"]
            }
        } elseif {$at < 0} {
            set at [string last $needle $page_lower]
        } else {
            # a match that ends before the last character of one starting at the match shown
            set at [string last $needle $page_lower [expr {$at + $n - 2}]]
            if {$at < 0} {
                set at [string last $needle $page_lower]
                set status [get_message WrappedToBottom \
                                "Reached the top of the page, continued from the bottom"]
            }
        }
        if {$at < 0} {
            set status [get_message NoMatch "No match"]
        }
    }
    .finddlg.status configure -text $status
    if {$at < 0} {
        set find_match ""
        mark_clear match
        return
    }
    set find_match [list $at $n]
    set find_needle $needle
    mark_span match $at [expr {$at + $n}]
    view_show {*}[page_box_of $at [expr {$at + $n}]]
}

# Selecting and copying. A drag with button 1 from a point beside every link selects from the
# press to the pointer, a double click a word, Ctrl+A the whole page; the selection is the
# display's PRIMARY selection while the page holds it, and Ctrl+C copies it to the CLIPBOARD.
# select_press is the canvas point of the press a drag starts from ("" when none may start),
# select_anchor its offset once the drag has moved, select_range the offsets selected ("" for
# none), select_owner the number of the ownership of PRIMARY that the page holds (0: none).
set select_press ""
set select_anchor ""
set select_range ""
set select_owner 0
set select_owners 0
set select_scroll ""
set select_pointer ""

proc select_set {a b} {
    global select_range select_owner select_owners
    if {$a >= $b} {
        select_clear
        return
    }
    set select_range [list $a $b]
    mark_span selection $a $b
    if {!$select_owner} {
        set select_owner [incr select_owners]
        selection own -selection PRIMARY -command [list select_lost $select_owner] \
            .frame.browser
    }
}

proc select_clear {} {
    global select_range select_owner
    set select_range ""
    mark_clear selection
    if {$select_owner} {
        set select_owner 0
        set c .frame.browser
        if {[selection own -selection PRIMARY -displayof $c] eq $c} {
            selection clear -selection PRIMARY -displayof $c
        }
    }
}

# Another window took PRIMARY: the page's selection is gone. A late notice of an ownership
# that the page has given up itself is passed over.
proc select_lost {owner} {
    global select_owner
    if {$owner == $select_owner} {
        set select_owner 0
        select_clear
    }
}

# The PRIMARY selection's text, piece by piece as the requester asks for it.
proc select_fetch {offset count} {
    global select_range page_text
    if {$select_range eq ""} {
        return ""
    }
    lassign $select_range a b
    return [string range $page_text [expr {$a + $offset}] \
                [expr {min($b, $a + $offset + $count) - 1}]]
}
selection handle -selection PRIMARY .frame.browser select_fetch
selection handle -selection PRIMARY -type UTF8_STRING -format UTF8_STRING .frame.browser \
    select_fetch

# A press made during the last load starts nothing, as it follows no link: the page it was
# aimed at is gone.
proc select_start {x y {time 0}} {
    global select_press select_anchor
    set select_anchor ""
    set select_press ""
    if {[made_during_load $time]} {
        return
    }
    link_focus_clear
    select_clear
    set point [page_point $x $y]
    if {$point eq "" || [link_at {*}$point] >= 0} {
        return
    }
    set select_press [list [.frame.browser canvasx $x] [.frame.browser canvasy $y]]
}

# The pointer at window x y with button 1 down. Beyond the window's edges the page scrolls on
# by itself until the pointer comes back or the button is let go.
proc select_drag {x y} {
    global select_press select_anchor select_scroll select_pointer
    if {$select_press eq ""} {
        return
    }
    page_text
    if {$select_anchor eq ""} {
        set select_anchor [page_offset_at {*}$select_press boundary]
    }
    set c .frame.browser
    set end [page_offset_at [$c canvasx $x] [$c canvasy $y] boundary]
    select_set [expr {min($select_anchor, $end)}] [expr {max($select_anchor, $end)}]
    set select_pointer [list $x $y]
    if {$select_scroll eq "" && ($x < 0 || $y < 0 || $x >= [winfo width $c]
                                 || $y >= [winfo height $c])} {
        set select_scroll [after 50 select_autoscroll]
    }
}

proc select_autoscroll {} {
    global select_scroll select_pointer
    set select_scroll ""
    lassign $select_pointer x y
    set c .frame.browser
    set dx [expr {$x < 0 ? -1 : ($x >= [winfo width $c] ? 1 : 0)}]
    set dy [expr {$y < 0 ? -1 : ($y >= [winfo height $c] ? 1 : 0)}]
    if {$dx} {
        $c xview scroll $dx units
    }
    if {$dy} {
        $c yview scroll $dy units
    }
    select_drag $x $y
}

proc select_stop {} {
    global select_scroll
    after cancel $select_scroll
    set select_scroll ""
}

proc select_word {x y {time 0}} {
    global select_press page_text
    if {$select_press eq "" || [made_during_load $time]} {
        return
    }
    set select_press ""
    page_text
    set c .frame.browser
    set at [page_offset_at [$c canvasx $x] [$c canvasy $y] char]
    if {$at >= 0} {
        select_set [string wordstart $page_text $at] [string wordend $page_text $at]
    }
}

# Ctrl+A and Ctrl+C belong to the address bar while it has the focus.
proc select_all {w} {
    global page_text
    if {[winfo class $w] eq "Entry"} {
        return
    }
    page_text
    select_set 0 [string length $page_text]
}

proc select_copy {w} {
    global select_range page_text
    if {[winfo class $w] eq "Entry" || $select_range eq ""} {
        return
    }
    lassign $select_range a b
    clipboard clear -displayof $w
    clipboard append -displayof $w -- [string range $page_text $a [expr {$b - 1}]]
}

# Links from the keyboard. The page takes its place in the focus order after the Jump button;
# while it has the focus, Tab and Shift+Tab move a dotted mark over the link map's entries in
# map order, and past either end of the map the focus leaves the page as Tk's traversal moves
# it. Coming into the page, or with no mark yet, the first step goes to the first link whose top
# is in view or below it (Shift+Tab: the last whose top is above the view's bottom). Return
# follows the marked link as a click on it does, without the click's coordinate line, since no
# click happened. link_focus is the marked entry (-1: none); link_traverse the direction of the
# last traversal key pressed in the main window.
set link_focus -1
set link_focus_item ""
set link_traverse 1

# Every press on the page clears the mark, so it goes by its id rather than by its tag.
proc link_focus_clear {} {
    global link_focus link_focus_item
    set link_focus -1
    if {$link_focus_item ne ""} {
        .frame.browser delete $link_focus_item
        set link_focus_item ""
    }
}

proc link_focus_set {i} {
    global link_focus link_focus_item linkx linky linkw linkh
    link_focus_clear
    set link_focus $i
    set x [lindex $linkx $i]
    set y [lindex $linky $i]
    set x2 [expr {$x + [lindex $linkw $i]}]
    set y2 [expr {$y + [lindex $linkh $i]}]
    # A one-pixel outline drawn one pixel inside the rectangle reaches just to its edges.
    set link_focus_item [.frame.browser create rectangle [expr {$x + 1}] [expr {$y + 1}] \
        [expr {max($x + 1, $x2 - 1)}] [expr {max($y + 1, $y2 - 1)}] -outline black \
        -dash {2 2} -tags {reading reading_focus}]
    view_show $x $y $x2 $y2
}

# One step of the mark; 0 when it has left the page, so that the focus may go on.
proc link_focus_step {dir} {
    global link_focus links linky
    set c .frame.browser
    if {$link_focus >= 0} {
        set i [expr {$link_focus + $dir}]
    } elseif {$dir > 0} {
        set top [$c canvasy [expr {[$c cget -highlightthickness] + [$c cget -borderwidth]}]]
        set i [expr {[lsearch -sorted -real -bisect $linky [expr {$top - 0.5}]] + 1}]
    } else {
        set bottom [$c canvasy [expr {[winfo height $c] - [$c cget -highlightthickness]
                                      - [$c cget -borderwidth]}]]
        set i [lsearch -sorted -real -bisect $linky [expr {$bottom - 0.5}]]
    }
    if {$i < 0 || $i >= [llength $links]} {
        link_focus_clear
        return 0
    }
    link_focus_set $i
    return 1
}

proc link_focus_follow {} {
    global link_focus links address
    if {$link_focus < 0} {
        return
    }
    set address [url_parse [.addressbar.url get] [lindex $links $link_focus]]
    move_to_url
}

# The mark is a mark of the keyboard focus: it goes when the focus leaves the page for another
# widget of the main window (not when the window itself loses the focus).
proc link_focus_check {} {
    if {[focus -lastfor .] ne ".frame.browser"} {
        link_focus_clear
    }
}

# What a new page leaves behind: the marks, the page's text, the match, the selection and the
# link's focus mark. Offsets into the page go as soon as the page's text is read anew.
proc reading_offsets_drop {} {
    global find_match select_anchor
    set find_match ""
    mark_clear match
    set select_anchor ""
    select_clear
}

proc reading_reset {} {
    global select_press link_focus_item
    # move_to_url has deleted the page, so a search by tag is cheap here
    .frame.browser delete reading
    array unset ::mark_lines
    array unset ::mark_item
    set link_focus_item ""
    reading_offsets_drop
    page_text_forget
    set select_press ""
    select_stop
    link_focus_clear
    if {[winfo exists .finddlg]} {
        .finddlg.status configure -text ""
    }
}

# The page's own binding tag comes first, so that a press is judged on the page it was made
# on, before a click on a link loads the next one. It never breaks a pointer event: the link
# and focus bindings after it see every one.
bindtags .frame.browser [linsert [bindtags .frame.browser] 0 page_reading]
.frame.browser configure -takefocus 1
bind page_reading <ButtonPress-1> {select_start %x %y %t}
bind page_reading <B1-Motion> {select_drag %x %y}
bind page_reading <ButtonRelease-1> select_stop
bind page_reading <Double-Button-1> {select_word %x %y %t}
bind page_reading <<NextWindow>> {if {[link_focus_step 1]} break}
bind page_reading <<PrevWindow>> {if {[link_focus_step -1]} break}
bind page_reading <<TraverseIn>> {link_focus_clear; link_focus_step $link_traverse}
bind page_reading <Return> link_focus_follow
bind page_reading <KP_Enter> link_focus_follow
bind page_reading <FocusOut> {after idle link_focus_check}
bind . <<NextWindow>> {set link_traverse 1}
bind . <<PrevWindow>> {set link_traverse -1}
foreach key {f F} {
    bind . <Control-Key-$key> find_dialog
}
foreach key {a A} {
    bind . <Control-Key-$key> {select_all %W}
}
foreach key {c C} {
    bind . <Control-Key-$key> {select_copy %W}
}
bind . <F3> {find_step 1}
bind . <Shift-F3> {find_step -1}
bind . <Escape> select_clear

move_to_url
refresh
