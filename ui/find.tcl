# find.tcl: find in page: the Find dialog (Ctrl+F), and the next and previous match (F3,
# Shift+F3).

# Find in page. The dialog is built anew each time, like the Open dialog, but waits for
# nothing: its keys and buttons search. A search looks for the entry's text, case-blind, from
# the match shown (the next one after it, or the one before it) and wraps at the end of the
# page. find_match is the offset and length of the match shown, find_needle its lowered text;
# find_typed the dialog's text last searched for, which it opens with again.
set find_match ""
set find_needle ""
set find_typed ""

# The dialog comes up, or to the front, with its text selected, so that what is typed next
# replaces it; Ctrl+A in it selects its text too.
proc find_dialog {} {
    if {[winfo exists .finddlg]} {
        raise .finddlg
        find_select_text
        return
    }
    toplevel .finddlg
    wm title .finddlg [get_message Find Find]
    frame .finddlg.f1
    pack .finddlg.f1 -fill x -expand true -side top
    # Its text, selected as the dialog comes up, is not the display's PRIMARY selection: the
    # page's selection stays.
    entry .finddlg.f1.text -exportselection 0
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
    # After the entry's own bindings for these keys (a move of the insertion cursor).
    bind_control_key f find_dialog .finddlg
    bind_control_key a find_select_text .finddlg
    .finddlg.f1.text insert 0 $::find_typed
    find_select_text
}

proc find_select_text {} {
    set e .finddlg.f1.text
    focus $e
    $e selection range 0 end
    $e icursor end
}

# Closes the dialog and takes the match off the page; the main window gets back its focus.
proc find_close {} {
    dialog_close .finddlg
    find_drop
}

# The match goes, with the page's text it was an offset into.
proc find_drop {} {
    global find_match
    set find_match ""
    mark_clear match
}
on_page_text_drop find_drop

# A new page: the dialog, if shown, says nothing of the last search.
proc find_reset {} {
    if {[winfo exists .finddlg]} {
        .finddlg.status configure -text ""
    }
}
on_new_page find_reset

# The search: the next (dir 1) or the previous (dir -1) occurrence of `needle` in `text`, both
# lowered, from the match shown at offset `at` (-1 for none), which was found for the text
# `shown`. Going on from the match shown, the search begins at it, or just after it when it is
# a match of this very text; going back, it takes the last match that ends before the last
# character of one starting at the match shown. Past the end of the text it wraps around.
# Returns {OFFSET WRAPPED}: OFFSET -1 for no match, WRAPPED "top" when the search went on from
# the top, "bottom" when from the bottom, else "". The search takes time linear in the lengths
# (text_find), where string first and string last compare the needle at every position.
proc find_search {text needle dir at shown} {
    if {$dir > 0} {
        set from [expr {$at < 0 ? 0 : ($needle eq $shown ? $at + 1 : $at)}]
        set found [text_find first $needle $text $from]
        if {$found < 0 && $from > 0} {
            return [list [text_find first $needle $text] top]
        }
    } elseif {$at < 0} {
        set found [text_find last $needle $text]
    } else {
        set found [text_find last $needle $text [expr {$at + [string length $needle] - 2}]]
        if {$found < 0} {
            return [list [text_find last $needle $text] bottom]
        }
    }
    return [list $found ""]
}

# The dialog's status line after a search.
proc find_status {at wrapped} {
    if {$at < 0} {
        return [get_message NoMatch "No match"]
    }
    switch -- $wrapped {
        top {
            return [get_message WrappedToTop "Reached the end of the page, continued from the top"]
        }
        bottom {
            return [get_message WrappedToBottom \
                        "Reached the top of the page, continued from the bottom"]
        }
    }
    return ""
}

# Shows the next (dir 1) or the previous (dir -1) occurrence of the dialog's text: marked on
# the page and scrolled into view, with what the search met on the dialog's status line.
proc find_step {dir} {
    global find_match find_needle find_typed page_lower
    if {![winfo exists .finddlg]} {
        return
    }
    set find_typed [.finddlg.f1.text get]
    set needle [string tolower $find_typed]
    set at -1
    set status ""
    if {$needle ne ""} {
        page_text_read
        set shown [expr {$find_match eq "" ? -1 : [lindex $find_match 0]}]
        lassign [find_search $page_lower $needle $dir $shown $find_needle] at wrapped
        set status [find_status $at $wrapped]
    }
    .finddlg.status configure -text $status
    if {$at < 0} {
        find_drop
        return
    }
    set n [string length $needle]
    set find_match [list $at $n]
    set find_needle $needle
    mark_span match $at [expr {$at + $n}]
    view_show {*}[page_box_of $at [expr {$at + $n}]]
    # the marks come to the view now, not with the redraw that follows
    mark_follow_view
}

bind_control_key f find_dialog
bind . <F3> {find_step 1}
bind . <Shift-F3> {find_step -1}
