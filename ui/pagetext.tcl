# pagetext.tcl: the page's text as the reading aids see it (find, selection), read from the
# drawn page, with the offsets, lines and canvas points of its characters; and the marks that
# show a span of it on the page (the match, the selection).

# Reading aids: finding text in the page, selecting and copying it, and reaching links from the
# keyboard. What they draw (a match, the selection, the focus mark on a link) carries the tag
# `reading`, never `rendered`, and lies within the boxes of the runs it covers, so that the
# page's items, its box and its link map stay exactly as the renderer left them. A new page
# drops it all (page_text_reset and the jobs' own resets).

# The jobs that keep offsets into the page's text (the match, the selection) register here
# (on_page_text_drop) what lets them go: offsets into an older page mean nothing on this one.
set page_text_drops {}

proc on_page_text_drop {drop} {
    global page_text_drops
    lappend page_text_drops $drop
}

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

# Reads the drawn page into the page's text (page_text) unless it holds this page already; the
# offsets into the older page go with it.
proc page_text_read {} {
    global page_text page_lower page_text_ends page_run_start page_run_item page_run_x \
        page_run_font page_line_start page_line_run page_line_y page_line_height \
        page_text_drops
    if {[page_text_current]} {
        return
    }
    foreach drop $page_text_drops {
        $drop
    }
    page_text_forget
    set c .frame.browser
    # page_runs reads the canvas's records in one walk; where they cannot be read (another
    # release of Tk), the canvas is asked about each item.
    if {![catch {page_runs $c rendered} runs]} {
        foreach {name value} $runs {
            set page_$name $value
        }
        set page_text_ends [list $page_first $page_last]
        unset page_first page_last
        page_text_lower
        return
    }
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
    page_text_lower
}

proc page_text_lower {} {
    global page_text page_lower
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
# and the selection. Only the lines near the view are marked (those within one view's height
# above or below it), and the marks follow the view as it moves (mark_follow_view), so that a
# span of a million lines holds a few hundred items. mark_span(KIND) holds the offsets marked,
# mark_ends(KIND) the first and last line of the span, mark_lines(KIND) the first and last
# line that has its mark drawn (the first after the last when none has), mark_item(KIND,LINE)
# the rectangle of a line. Each rectangle lies inside the line's runs, from the top of the line
# to the linespace of its tallest run, and is lowered below everything drawn.
array set mark_fill {match #ffd75e selection #b5d5ff}
# Tk frees a color with the last item that uses it and asks the display for it again (a round
# trip) with the next one: a frame never shown holds each fill, so that a mark costs no trip.
foreach {kind fill} [array get mark_fill] {
    frame .mark_fill_$kind -background $fill
}

# Deleting by id looks up each item; deleting by tag would visit every item of the page.
proc mark_clear {kind} {
    global mark_lines mark_item mark_span mark_ends
    if {![info exists mark_lines($kind)]} {
        return
    }
    unset mark_lines($kind) mark_span($kind) mark_ends($kind)
    .frame.browser delete {*}[dict values [array get mark_item $kind,*]]
    array unset mark_item $kind,*
    if {![array size mark_span]} {
        mark_follow_view_off
    }
}

# The first and last line near the view: those that reach into the view or into one view's
# height above or below it.
proc mark_near_view {} {
    global page_line_y page_line_height
    set c .frame.browser
    set h [winfo height $c]
    set top [expr {[$c canvasy 0] - $h}]
    set bottom [expr {[$c canvasy 0] + 2 * $h}]
    set first [expr {max(0, [lsearch -sorted -real -bisect $page_line_y $top])}]
    set last [lsearch -sorted -real -bisect $page_line_y $bottom]
    return [list $first $last]
}

# Marks offsets a to b (b excluded). Only the lines that change are touched, so that a drag
# over a long selection costs what its ends cost.
proc mark_span {kind a b} {
    global mark_span
    if {$a >= $b} {
        mark_clear $kind
        return
    }
    set mark_span($kind) [list $a $b]
    mark_follow_view_on
    mark_draw $kind 1
}

# The view moved: the marks come to the lines now near it.
proc mark_follow_view {} {
    global mark_span
    foreach kind [array names mark_span] {
        mark_draw $kind 0
    }
}

# Draws the marks of KIND's span on the lines near the view and takes them off the others;
# with `moved`, the span's ends have moved, and the lines at its old and new ends are drawn
# again.
proc mark_draw {kind moved} {
    global mark_lines mark_item mark_span mark_ends
    lassign $mark_span($kind) a b
    set n0 [page_line_of $a]
    set n1 [page_line_of [expr {$b - 1}]]
    lassign [mark_near_view] v0 v1
    set d0 [expr {max($n0, $v0)}]
    set d1 [expr {min($n1, $v1)}]
    set ends [list $n0 $n1]
    if {![info exists mark_lines($kind)]} {
        set o0 0
        set o1 -1
    } else {
        lassign $mark_lines($kind) o0 o1
        if {$moved} {
            lappend ends {*}$mark_ends($kind)
        } else {
            set ends {}
        }
    }
    # the lines marked before that are no longer to be marked
    foreach {from to} [list $o0 [expr {min($o1, $d0 - 1)}] [expr {max($o0, $d1 + 1)}] $o1] {
        for {set line $from} {$line <= $to} {incr line} {
            if {[info exists mark_item($kind,$line)]} {
                .frame.browser delete $mark_item($kind,$line)
                unset mark_item($kind,$line)
            }
        }
    }
    # the lines to be marked that were not, then those at the span's ends
    set redraw [list $d0 [expr {min($d1, $o0 - 1)}] [expr {max($d0, $o1 + 1)}] $d1]
    foreach line [lsort -unique -integer $ends] {
        if {$line >= $d0 && $line <= $d1 && $line >= $o0 && $line <= $o1} {
            lappend redraw $line $line
        }
    }
    set mark_lines($kind) [list $d0 $d1]
    set mark_ends($kind) [list $n0 $n1]
    foreach {from to} $redraw {
        for {set line $from} {$line <= $to} {incr line} {
            mark_line $kind $line $a $b
        }
    }
}

# The canvas tells its scrollbar where the view is after every move of the view (refresh
# names the scrollbar's command); while a mark is shown, it tells the marks too, which follow
# the view there.
proc page_view_moved {args} {
    .frame.scrolly set {*}$args
    mark_follow_view
}

proc mark_follow_view_on {} {
    set c .frame.browser
    if {[$c cget -yscrollcommand] eq ".frame.scrolly set"} {
        $c configure -yscrollcommand page_view_moved
    }
}

proc mark_follow_view_off {} {
    set c .frame.browser
    if {[$c cget -yscrollcommand] eq "page_view_moved"} {
        $c configure -yscrollcommand {.frame.scrolly set}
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

# A new page: every mark of the reading aids goes, the offsets into the page's text, and the
# text itself.
proc page_text_reset {} {
    global page_text_drops
    # move_to_url has deleted the page, so a search by tag is cheap here
    .frame.browser delete reading
    array unset ::mark_lines
    array unset ::mark_item
    array unset ::mark_span
    array unset ::mark_ends
    mark_follow_view_off
    foreach drop $page_text_drops {
        $drop
    }
    page_text_forget
}
on_new_page page_text_reset
