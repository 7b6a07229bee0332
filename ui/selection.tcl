# selection.tcl: selecting the page's text with the pointer and Ctrl+A, as the display's
# PRIMARY selection, and copying it with Ctrl+C.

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

# The PRIMARY selection's text; an error when the page has none, which refuses the request.
proc select_text {} {
    global select_range page_text
    if {$select_range eq ""} {
        error "no selection"
    }
    lassign $select_range a b
    return [string range $page_text $a [expr {$b - 1}]]
}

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
    page_text_read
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

# The selection goes, with the page's text it was offsets into.
proc select_drop {} {
    global select_anchor
    set select_anchor ""
    select_clear
}
on_page_text_drop select_drop

# A new page: no drag goes on from a press on the last one.
proc select_reset {} {
    global select_press
    set select_press ""
    select_stop
}
on_new_page select_reset

proc select_word {x y {time 0}} {
    global select_press page_text
    if {$select_press eq "" || [made_during_load $time]} {
        return
    }
    set select_press ""
    page_text_read
    set c .frame.browser
    set at [page_offset_at [$c canvasx $x] [$c canvasy $y] char]
    if {$at >= 0} {
        # No word crosses a line's end, and string wordstart walks its string from the start:
        # the line alone is looked at, so that the cost does not grow with the page.
        lassign [page_line_range [page_line_of $at]] begin end
        set line [string range $page_text $begin $end]
        select_set [expr {$begin + [string wordstart $line [expr {$at - $begin}]]}] \
            [expr {$begin + [string wordend $line [expr {$at - $begin}]]}]
    }
}

# Ctrl+A and Ctrl+C belong to the address bar while it has the focus.
proc select_all {w} {
    global page_text
    if {[winfo class $w] eq "Entry"} {
        return
    }
    page_text_read
    select_set 0 [string length $page_text]
}

# Ctrl+C: the page owns the CLIPBOARD and serves a copy of the selected text, which stays
# with it until another window takes the CLIPBOARD, whatever page comes.
set select_copied ""

proc select_copy {w} {
    global select_range select_copied
    if {[winfo class $w] eq "Entry" || $select_range eq ""} {
        return
    }
    set select_copied [select_text]
    selection own -selection CLIPBOARD -command select_copy_lost .frame.browser
}

proc select_copy_lost {} {
    global select_copied
    set select_copied ""
}

proc select_copied_text {} {
    return $::select_copied
}

# The page's PRIMARY selection and its CLIPBOARD copy are served from the page canvas, as
# UTF-8 for UTF8_STRING and as Latin-1 for STRING.
proc select_serve {} {
    selection_serve .frame.browser PRIMARY select_text
    selection_serve .frame.browser CLIPBOARD select_copied_text
}

# On the page canvas's binding tag page_select, the first of its tags: a press is judged on the
# page it was made on, before a click on a link loads the next one. It never breaks a pointer
# event: the link and focus bindings after it see every one.
bind page_select <ButtonPress-1> {select_start %x %y %t}
bind page_select <B1-Motion> {select_drag %x %y}
bind page_select <ButtonRelease-1> select_stop
bind page_select <Double-Button-1> {select_word %x %y %t}
bind_control_key a {select_all %W}
bind_control_key c {select_copy %W}
bind . <Escape> select_clear
