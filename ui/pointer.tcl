# pointer.tcl: the link map (where each link run was drawn) and the pointer over the page:
# the hand over a link, and a click that follows it and writes its page coordinates.

# The link map: five lists of equal length, one entry a link run in drawing order, and what
# the pointer keeps of the page: the box of everything drawn (page_box, which refresh takes) and
# the index of the map (link_cells). Empty at start and at every new page.
proc link_map_reset {} {
    global linkx linky linkw linkh links page_box
    set linkx {}
    set linky {}
    set linkw {}
    set linkh {}
    set links {}
    # Until the next refresh the pointer sees an empty canvas, as it is now.
    set page_box ""
    index_links
}
on_new_page link_map_reset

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

# The page canvas's binding tag page_pointer (the spine gives the canvas its tags).
bind page_pointer <Motion> {pointer_motion %x %y}
bind page_pointer <Button-1> {pointer_click %x %y %t}
