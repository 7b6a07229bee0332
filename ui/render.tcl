# render.tcl: the page renderer: html_render draws the fetched page on the canvas as the walk
# of its tags and text runs goes, within the page's bounds, and records each link run in the
# link map.

# The bounds of every page. A page is drawn up to item_budget canvas items, which keeps the
# browser's memory bounded whatever the page (bench/memory_bench.tcl measures what an item
# takes). A whole load, fetch and drawing, ends within load_limit_ms milliseconds of its start.
# No item reaches past page_edge pixels, which Tk's 32-bit coordinates hold with room to spare.
# What a bound leaves out is not drawn, and the page then ends with a line that says so.
set item_budget 1000000
set load_limit_ms 60000
set page_edge [expr {1 << 30}]

# The numbers that the checks of the bounds rest on (bounded_run, fit_run):
# - check_weight: the most that the walk's tokens weigh between two checks (a tag weighs 1, a
#   text run its bytes and 1 more), and so the longest run that the text script draws;
# - glyph_width_max: no character is wider, in pixels (Xft keeps an advance in 16 bits);
# - line_top_max: the lowest top of a line before the page is cut, in pixels: 2^30, whatever a
#   test makes of page_edge, less room for the line breaks of one check;
# - deadline_parts: the drawing stops one part in so many of load_limit_ms early;
# - piece_chars: the characters of a piece that fit_run measures and draws at a time.
set check_weight 8192
set glyph_width_max 32768
set line_top_max [expr {(1 << 30) - (1 << 24)}]
set deadline_parts 60
set piece_chars 512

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

# The tags that end the line, each with the x at which the next line starts and the size of the
# font from then on: a heading's own, the body's 14 points after it, "" for the font in force.
array set line_break {
    h1 {0 34}   h2 {0 30}   h3 {0 24}   h4 {0 20}   h5 {0 18}   h6 {0 16}
    /h1 {0 14}  /h2 {0 14}  /h3 {0 14}  /h4 {0 14}  /h5 {0 14}  /h6 {0 14}
    p {0 ""}    /p {0 ""}   dt {0 ""}   dl {0 ""}   /dl {0 ""}  br {0 ""}   hr {0 ""}
    dd {64 ""}
}

# Moves the pen held in the caller's variables to the start of the next line. The tag script
# of html_render makes the same move written out; a test holds the two to one another.
proc newline {xvar yvar fontvar} {
    upvar 1 $xvar x $yvar y $fontvar font
    incr y [font metrics $font -linespace]
    set x 0
}

# Draws one run of text with its top left corner at x y and returns its width, by which the
# caller moves the pen on; a caller that has measured the run gives its width. A run inside a
# link is blue, underlined on the bottom edge of its line box, and recorded in the link map with
# that box; the link focus (linkfocus.tcl) notes the link element that drew it. Pen and font
# come as arguments and only link runs touch the globals: a page's runs are counted in
# hundreds of thousands.
proc draw_run {x y font text link {width ""}} {
    if {$width eq ""} {
        set width [font measure $font $text]
    }
    if {$link eq ""} {
        .frame.browser create text $x $y -text $text -anchor nw -font $font -tags rendered
        return $width
    }
    global linkx linky linkw linkh links line_height link_element link_elements
    .frame.browser create text $x $y -text $text -anchor nw -font $font -tags rendered \
        -fill blue
    set height $line_height($font)
    lappend linkx $x
    lappend linky $y
    lappend linkw $width
    lappend linkh $height
    lappend links $link
    lappend link_elements [expr {[string is space $text] ? -$link_element : $link_element}]
    set bottom [expr {$y + $height}]
    .frame.browser create line $x $bottom [expr {$x + $width}] $bottom -fill blue \
        -tags rendered
    return $width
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
    global page_edge piece_chars
    set length [string length $text]
    set began [clock milliseconds]
    set pieces {}
    set start 0
    while {$start < $length} {
        set end [whole_end $text [expr {$start + $piece_chars - 1}]]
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
# The grant, in the walk's weights, is at most check_weight (8192): characters slow to measure
# take well under a second so, and a run that the text script draws is too short for its width
# (at most check_weight characters of glyph_width_max pixels, 2^28) to pass what font
# measure's int holds. It is at most half the items left, as each run may be a link of two; and
# no more than keeps the pen off the right edge, a character being at most glyph_width_max
# wide. A line break moves the pen down by a linespace, some tens of pixels, so 8192 of them
# stay within the 2^24 pixels below line_top_max; no page within the network's 64 MiB gets
# near it, a page that a script sets may.
#
# bounded_run ?TEXT?: with no TEXT, the check alone (a tag's).
proc bounded_run {args} {
    upvar 1 link link started started probes probes fonts fonts
    global renx reny current_font page_edge item_budget load_limit_ms times_fonts check_weight \
        glyph_width_max line_top_max deadline_parts
    # The drawing stops a part of the limit early (1 s of 60), which covers the last tokens
    # between two checks and the refresh after the drawing.
    set deadline [expr {$started + $load_limit_ms - $load_limit_ms / $deadline_parts}]
    # The number of items drawn: the canvas numbers its items in the order they are made, so
    # a hidden probe made now has the number of the first one that html_render made, and one
    # more for every item since: the page's, the other probes and the items that hold fonts
    # made since (times).
    lappend probes [.frame.browser create line 0 0 0 0 -state hidden]
    set items [expr {[lindex $probes end] - [lindex $probes 0] - ([llength $probes] - 1)
                     - ([array size times_fonts] - $fonts)}]
    set cost [expr {[llength $args] == 0 ? 0 : $link eq "" ? 1 : 2}]
    if {[clock milliseconds] >= $deadline || $items + $cost > $item_budget
            || $reny > $line_top_max} {
        page_cut
        return
    }
    if {[llength $args] == 0} {
        # a tag: nothing to draw
    } elseif {$renx <= $page_edge - $check_weight * $glyph_width_max
              && [string length [lindex $args 0]] <= $check_weight} {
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
    set grant [expr {min($check_weight, ($item_budget - $items - $cost) / 2,
                         ($page_edge - $renx) / $glyph_width_max)}]
    watch_html_walk [expr {max(0, $grant)}] bounded_token
}

# Draws the page in the host's response buffer, one tag or text run at a time, line by line
# and without wrapping. The two scripts run in this procedure's frame, so they share its
# title, wintitle and link, and the bounds' state: when the load started (`started`, in
# milliseconds: the caller's load, else now), and what bounded_run keeps between its checks. The
# walk calls bounded_run back every few thousand bytes of the page (watch_html_walk), so that
# the quick way of the text script costs the bounds nothing.
proc html_render {{started ""}} {
    global renx reny current_font line_height linkx linky linkw linkh links line_break \
        link_element link_elements
    # The host sets tagname, tagattr and data in this frame for every token; naming them here
    # gives each a slot of the frame, which is cheaper than an entry made and removed per token.
    # So have the scripts' own: the lowered tag name, a line break's font size, width (text_item
    # sets it for every run), and a link run's height and bottom.
    unset -nocomplain tagname tagattr data tag size width height bottom
    if {$started eq ""} {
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
            a {
                set link [Nubo_Attr_HTML $tagattr href]
                incr link_element
            }
            /a      {set link ""}
            img {
                set alt [Nubo_Attr_HTML $tagattr alt]
                if {$alt eq ""} {
                    set alt IMG
                }
                bounded_run "\[$alt\]"
            }
            h1 - h2 - h3 - h4 - h5 - h6 - /h1 - /h2 - /h3 - /h4 - /h5 - /h6 -
            p - /p - dt - dl - /dl - br - hr - dd {
                # The tags of line_break, named here so that the switch jumps to them. A new
                # line, as newline makes it (written out here: a procedure call costs more
                # than the line break itself), by the linespace of the font in force before
                # the tag's own change; then the tag's x and font.
                incr reny $line_height($current_font)
                lassign $line_break($tag) renx size
                if {$size ne ""} {
                    set current_font [times $size]
                }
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
            # the element's number, shared by its runs; negated for a run of blanks
            lappend link_elements [expr {[string is space $data] ? -$link_element : $link_element}]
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
