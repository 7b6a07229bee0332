# linkfocus.tcl: reaching the page's links from the keyboard: Tab and Shift+Tab move a mark
# over them, Return follows the marked one.

# Links from the keyboard. The page takes its place in the focus order after the Jump button;
# while it has the focus, Tab and Shift+Tab move a dotted mark over the page's links, one stop
# for each link element, in map order, and past either end the focus leaves the page as Tk's
# traversal moves it. Coming into the page, or with no mark yet, the first step goes to the
# first link whose top is in view or below it (Shift+Tab: the last whose top is above the view's
# bottom). Return follows the marked link as a click on it does, without the click's coordinate
# line, since no click happened. link_focus is the marked stop's first entry in the link map
# (-1: none); link_traverse the direction of the last traversal key pressed in the main window.
set link_focus -1
set link_focus_item ""
set link_traverse 1

# The link element that drew each entry of the link map: the renderer counts the page's link
# elements in link_element and notes, for each entry it adds, the number of its element, negated
# where the run is only blanks. The entries of one element are one stop, and a blank run never
# shows it. A map that came without that note (one of another length) has a stop for each entry.
set link_element 0
set link_elements {}

proc link_elements_reset {} {
    global link_elements
    set link_elements {}
}
on_new_page link_elements_reset

# The element of entry i, and whether its run is drawn with more than blanks.
proc link_element_of {i} {
    global link_elements links
    if {[llength $link_elements] != [llength $links]} {
        return $i
    }
    return [expr {abs([lindex $link_elements $i])}]
}
proc link_shown {i} {
    global link_elements links
    return [expr {[llength $link_elements] != [llength $links]
                  || [lindex $link_elements $i] > 0}]
}

# The first entry from i on (dir 1), or back from i (dir -1), whose run shows; -1 for none.
proc link_shown_from {i dir} {
    global links
    set n [llength $links]
    for {} {$i >= 0 && $i < $n} {incr i $dir} {
        if {[link_shown $i]} {
            return $i
        }
    }
    return -1
}

# The first and the last entry of the element that drew entry i.
proc link_run {i} {
    global links
    set element [link_element_of $i]
    set first $i
    while {$first > 0 && [link_element_of [expr {$first - 1}]] == $element} {
        incr first -1
    }
    set last $i
    while {$last + 1 < [llength $links] && [link_element_of [expr {$last + 1}]] == $element} {
        incr last
    }
    return [list $first $last]
}

# The stop of the shown entry i: the first shown entry of its element.
proc link_stop_of {i} {
    return [link_shown_from [lindex [link_run $i] 0] 1]
}

# Every press on the page clears the mark, so it goes by its ids rather than by its tag; so
# does a new page.
proc link_focus_clear {} {
    global link_focus link_focus_item
    set link_focus -1
    if {$link_focus_item ne ""} {
        .frame.browser delete {*}$link_focus_item
        set link_focus_item ""
    }
}
on_new_page link_focus_clear

# Marks the stop whose first shown entry is i: the mark surrounds the shown runs of its element,
# one box for each line they are on, and the view moves to show them.
proc link_focus_set {i} {
    global link_focus link_focus_item linkx linky linkw linkh
    link_focus_clear
    set link_focus $i
    set boxes {}
    for {set j $i} {$j <= [lindex [link_run $i] 1]} {incr j} {
        if {![link_shown $j]} {
            continue
        }
        set x [lindex $linkx $j]
        set y [lindex $linky $j]
        set box [list $x $y [expr {$x + [lindex $linkw $j]}] [expr {$y + [lindex $linkh $j]}]]
        if {[llength $boxes] > 0 && [lindex $boxes end 1] == $y} {
            lassign [lindex $boxes end] x1 y1 x2 y2
            set box [list [expr {min($x1, $x)}] $y1 [expr {max($x2, [lindex $box 2])}] \
                         [expr {max($y2, [lindex $box 3])}]]
            lset boxes end $box
        } else {
            lappend boxes $box
        }
    }
    foreach box $boxes {
        lassign $box x1 y1 x2 y2
        # A one-pixel outline drawn one pixel inside the rectangle reaches just to its edges.
        lappend link_focus_item [.frame.browser create rectangle [expr {$x1 + 1}] \
            [expr {$y1 + 1}] [expr {max($x1 + 1, $x2 - 1)}] [expr {max($y1 + 1, $y2 - 1)}] \
            -outline black -dash {2 2} -tags {reading reading_focus}]
    }
    lassign [lindex $boxes 0] x1 y1 x2 y2
    foreach box $boxes {
        set x1 [expr {min($x1, [lindex $box 0])}]
        set x2 [expr {max($x2, [lindex $box 2])}]
    }
    view_show $x1 $y1 $x2 [lindex $boxes end 3]
}

# One step of the mark; 0 when it has left the page, so that the focus may go on.
proc link_focus_step {dir} {
    global link_focus links linky
    set c .frame.browser
    if {$link_focus >= 0} {
        lassign [link_run $link_focus] first last
        if {$dir > 0} {
            set i [link_shown_from [expr {$last + 1}] 1]
        } else {
            set i [link_shown_from [expr {$first - 1}] -1]
            if {$i >= 0} {
                set i [link_stop_of $i]
            }
        }
    } elseif {$dir > 0} {
        set top [$c canvasy [expr {[$c cget -highlightthickness] + [$c cget -borderwidth]}]]
        set from [expr {[lsearch -sorted -real -bisect $linky [expr {$top - 0.5}]] + 1}]
        set i [link_shown_from $from 1]
        # a link whose first run is above the view is not in view
        if {$i >= 0 && [link_stop_of $i] < $from} {
            set i [link_shown_from [expr {[lindex [link_run $i] 1] + 1}] 1]
        }
    } else {
        set bottom [$c canvasy [expr {[winfo height $c] - [$c cget -highlightthickness]
                                      - [$c cget -borderwidth]}]]
        set i [link_shown_from [lsearch -sorted -real -bisect $linky [expr {$bottom - 0.5}]] -1]
        if {$i >= 0} {
            set i [link_stop_of $i]
        }
    }
    if {$i < 0} {
        link_focus_clear
        return 0
    }
    link_focus_set $i
    return 1
}

# Follows the marked link; a key made during the last load does nothing (link_key_dropped).
proc link_focus_follow {{time 0}} {
    global link_focus links address
    if {$link_focus < 0 || [made_during_load $time]} {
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

# The keys that mark or follow a link (Tab, Shift+Tab, Return, KP_Enter) are dropped when the X
# server stamped them before the last load ended, by the rule that drops a press on the page
# (made_during_load, pointer.tcl): queued while the load held the window, they would mark and
# follow a link of a page the user has not yet seen. A traversal key of another widget of the
# main window is dropped whole when it would bring the focus into the page, where it marks a
# link; the focus then stays where it was.
proc link_key_dropped {w time dir} {
    if {![made_during_load $time]} {
        return 0
    }
    if {$w eq ".frame.browser"} {
        return 1
    }
    set next [expr {$dir > 0 ? [tk_focusNext $w] : [tk_focusPrev $w]}]
    return [expr {$next eq ".frame.browser"}]
}

# On the page canvas's binding tag page_link_focus, ahead of Tk's traversal (on "all"), which a
# step that stays on the page ends, as does a dropped key. A virtual event's %t is the time of
# the key that made it.
bind page_link_focus <<NextWindow>> {if {[link_key_dropped %W %t 1] || [link_focus_step 1]} break}
bind page_link_focus <<PrevWindow>> {
    if {[link_key_dropped %W %t -1] || [link_focus_step -1]} break
}
bind page_link_focus <<TraverseIn>> {link_focus_clear; link_focus_step $link_traverse}
bind page_link_focus <Return> {link_focus_follow %t}
bind page_link_focus <KP_Enter> {link_focus_follow %t}
bind page_link_focus <FocusOut> {after idle link_focus_check}
bind . <<NextWindow>> {if {[link_key_dropped %W %t 1]} break; set link_traverse 1}
bind . <<PrevWindow>> {if {[link_key_dropped %W %t -1]} break; set link_traverse -1}
