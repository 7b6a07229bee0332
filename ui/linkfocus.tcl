# linkfocus.tcl: reaching the page's links from the keyboard: Tab and Shift+Tab move a mark
# over them, Return follows the marked one.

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

# Every press on the page clears the mark, so it goes by its id rather than by its tag; so
# does a new page.
proc link_focus_clear {} {
    global link_focus link_focus_item
    set link_focus -1
    if {$link_focus_item ne ""} {
        .frame.browser delete $link_focus_item
        set link_focus_item ""
    }
}
on_new_page link_focus_clear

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

# On the page canvas's binding tag page_link_focus, ahead of Tk's traversal (on "all"), which a
# step that stays on the page ends.
bind page_link_focus <<NextWindow>> {if {[link_focus_step 1]} break}
bind page_link_focus <<PrevWindow>> {if {[link_focus_step -1]} break}
bind page_link_focus <<TraverseIn>> {link_focus_clear; link_focus_step $link_traverse}
bind page_link_focus <Return> link_focus_follow
bind page_link_focus <KP_Enter> link_focus_follow
bind page_link_focus <FocusOut> {after idle link_focus_check}
bind . <<NextWindow>> {set link_traverse 1}
bind . <<PrevWindow>> {set link_traverse -1}
