# bench/floor_lib.tcl: what the floors of the interface benchmarks share, and the scroll step
# that the browser and its floor both time. Defines procedures only.

# The fonts that the browser makes, each held by a hidden item as the browser holds them.
proc make_fonts {c} {
    foreach size {14 16 18 20 24 30 34} {
        font create times$size -family Times -size $size
    }
    make_holders $c
}

proc make_holders {c} {
    foreach size {14 16 18 20 24 30 34} {
        $c create text 0 0 -text "" -font times$size -state hidden -tags font_holder
    }
}

# The items that render_bench.tcl or scroll_bench.tcl wrote with write_items.
proc read_items {file} {
    set f [open $file r]
    fconfigure $f -encoding utf-8
    set items [split [string trimright [read $f] \n] \n]
    close $f
    return $items
}

# Draws the items as the browser drew them, with a measure of each run's text as the browser
# makes, and fits the scroll region to them.
proc draw_items {c items} {
    foreach item $items {
        if {[lindex $item 0] eq "t"} {
            lassign $item - x y font fill text
            font measure $font $text
            if {$fill eq ""} {
                $c create text $x $y -text $text -anchor nw -font $font -tags rendered
            } else {
                $c create text $x $y -text $text -anchor nw -font $font -tags rendered \
                    -fill $fill
            }
        } else {
            lassign $item - x1 y1 x2 y2
            $c create line $x1 $y1 $x2 $y2 -fill blue -tags rendered
        }
    }
    $c configure -scrollregion [$c bbox all]
}

# Draws the same items with their widths known: no measuring at all, only the canvas's own
# layout of each item as it makes it.
proc draw_items_known {c items} {
    foreach item $items {
        if {[lindex $item 0] eq "t"} {
            lassign $item - x y font fill text
            if {$fill eq ""} {
                $c create text $x $y -text $text -anchor nw -font $font -tags rendered
            } else {
                $c create text $x $y -text $text -anchor nw -font $font -tags rendered \
                    -fill $fill
            }
        } else {
            lassign $item - x1 y1 x2 y2
            $c create line $x1 $y1 $x2 $y2 -fill blue -tags rendered
        }
    }
    $c configure -scrollregion [$c bbox all]
}

# The same again, with each item tagged `rendered` by one addtag over the whole canvas at the
# end rather than as it is made: the canvas parses no tags option per item, as the browser's
# text_item does not.
proc draw_items_tagged_after {c items} {
    foreach item $items {
        if {[lindex $item 0] eq "t"} {
            lassign $item - x y font fill text
            if {$fill eq ""} {
                $c create text $x $y -text $text -anchor nw -font $font
            } else {
                $c create text $x $y -text $text -anchor nw -font $font -fill $fill
            }
        } else {
            lassign $item - x1 y1 x2 y2
            $c create line $x1 $y1 $x2 $y2 -fill blue
        }
    }
    $c addtag rendered all
    $c configure -scrollregion [$c bbox all]
}

# Draws the items of a file written by write_items as it reads them, line by line, so that the
# items lie in memory much as the browser's do, which made them while it read the page (a list of
# all the lines, held meanwhile, would come between them). Fits the scroll region to them.
proc draw_items_streamed {c file} {
    set f [open $file r]
    fconfigure $f -encoding utf-8
    while {[gets $f item] >= 0} {
        if {[lindex $item 0] eq "t"} {
            lassign $item - x y font fill text
            font measure $font $text
            if {$fill eq ""} {
                $c create text $x $y -text $text -anchor nw -font $font -tags rendered
            } else {
                $c create text $x $y -text $text -anchor nw -font $font -tags rendered \
                    -fill $fill
            }
        } else {
            lassign $item - x1 y1 x2 y2
            $c create line $x1 $y1 $x2 $y2 -fill blue -tags rendered
        }
    }
    close $f
    $c configure -scrollregion [$c bbox all]
}

# Milliseconds of each of `steps` scroll steps of one unit down from the middle of the page,
# each with its redraw: the idle handlers run, and a round trip to the display waits until it
# has drawn.
proc time_scroll {c steps} {
    $c yview moveto 0.5
    update
    set got {}
    for {set i 0} {$i < $steps} {incr i} {
        set t [clock microseconds]
        $c yview scroll 1 units
        update idletasks
        winfo pointerxy .
        lappend got [expr {([clock microseconds] - $t) / 1e3}]
    }
    return $got
}

# The interface's files (ui/), beside this folder.
set floor_ui [file join [file dirname [file dirname [file normalize [info script]]]] ui]

# The browser's window as the interface builds it (address bar, menu bar with its File menu,
# icon, canvas, scrollbars and status line): the interface's own window.tcl, and its spine
# (pelaro.tcl) run step by step as the program runs it, with what the spine calls beyond the
# window made to do nothing: the host's commands, which a bare wish lacks, the link map and the
# first load. The canvas has the browser's binding tags, with nothing bound to them. From the
# build folder (./pelaro.gif); the status line says "Loaded", as after the browser's load.
proc floor_window {} {
    global floor_ui
    foreach name {Nubo_Library_Init canvas_no_pick link_map_reset select_serve move_to_url
                  refresh} {
        proc ::$name args {}
    }
    proc ::get_message {key fallback} {
        return $fallback
    }
    # The release, as CMake writes it into the build folder the floors run from.
    set f [open pelaro-version]
    set ::PELARO_VERSION [string trim [read $f]]
    close $f
    uplevel #0 [list source -encoding utf-8 [file join $floor_ui window.tcl]]
    uplevel #0 [list source -encoding utf-8 [file join $floor_ui pelaro.tcl]]
    set ::message Loaded
}
