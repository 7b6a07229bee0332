# find.tcl: find in page: the Find dialog (Ctrl+F), and the next and previous match (F3,
# Shift+F3).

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

bind_control_key f find_dialog
bind . <F3> {find_step 1}
bind . <Shift-F3> {find_step -1}
