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

# The browser's window as the interface builds it (address bar, menu bar with its File menu,
# icon, canvas, scrollbars and status line), for the floors that show a whole window; from the
# build folder (./pelaro.gif).
proc floor_window {} {
    wm title . "Pelaro"
    wm geometry . 500x500
    frame .addressbar
    pack .addressbar -side top -fill x
    label .addressbar.label -text "URL: "
    pack .addressbar.label -side left
    entry .addressbar.url -textvariable address
    pack .addressbar.url -fill both -expand true -side left
    button .addressbar.jump -text Jump
    pack .addressbar.jump -side right
    frame .frame
    canvas .frame.browser -background white
    menu .m -type menubar
    image create photo logo -file ./pelaro.gif
    wm iconphoto . logo
    . configure -menu .m
    .m add cascade -label File -underline 0 -menu .m.m1
    .m add command -label About -underline 0
    menu .m.m1 -tearoff no
    .m.m1 add command -label Open -underline 0
    .m.m1 add separator
    .m.m1 add command -label Quit -underline 0 -command {exit 0}
    scrollbar .frame.scrolly -command {.frame.browser yview}
    scrollbar .frame.scrollx -command {.frame.browser xview} -orient horizontal
    set ::message Loaded
    label .frame.message -textvariable message -anchor w
    grid .frame.browser -row 0 -column 0 -sticky news
    grid .frame.scrolly -row 0 -column 1 -sticky news
    grid .frame.scrollx -row 1 -column 0 -sticky news
    grid .frame.message -row 2 -column 0 -sticky news
    pack .frame -fill both -expand true
    grid rowconfigure .frame 0 -weight 1
    grid columnconfigure .frame 0 -weight 1
}
