# tests/ui/page_dump.tcl: what a drawn page is, item by item, and a plain renderer to draw it
# again. An item is {TYPE COORDS TEXT FONT FILL TAGS}, its font as the font it stands for (font
# actual), and a page is its items tagged `rendered` in drawing order, then its link map (the
# five lists). reference_render draws the page in the host's response buffer as the renderer's
# first version drew it, with a font measure and an item per run, into a canvas of its own.
# Defines procedures only; `page_dump` writes a page to a channel, to compare two trees by hand.

proc item_description {c id} {
    set type [$c type $id]
    set text ""
    set font ""
    if {$type eq "text"} {
        set text [$c itemcget $id -text]
        set font [font actual [$c itemcget $id -font]]
    }
    return [list $type [$c coords $id] $text $font [$c itemcget $id -fill] [$c gettags $id]]
}

proc page_dump {c map channel} {
    foreach id [$c find withtag rendered] {
        puts $channel [item_description $c $id]
    }
    foreach list $map name {linkx linky linkw linkh links} {
        puts $channel [list $name $list]
    }
}

# The first difference between the page on canvas c with link map `map` and the one on
# canvas `want` with `want_map`; "" when they are the same.
proc drawn_difference {c map want want_map} {
    set ids [$c find withtag rendered]
    set want_ids [$want find withtag rendered]
    if {[llength $ids] != [llength $want_ids]} {
        return "[llength $ids] items drawn, [llength $want_ids] wanted"
    }
    set i 0
    foreach id $ids want_id $want_ids {
        set got [item_description $c $id]
        set wanted [item_description $want $want_id]
        if {$got ne $wanted} {
            return "item $i is {$got}, should be {$wanted}"
        }
        incr i
    }
    foreach list $map wanted $want_map name {linkx linky linkw linkh links} {
        if {$list ne $wanted} {
            return "$name differs ([llength $list] entries, [llength $wanted] wanted)"
        }
    }
    return ""
}

# The reference renderer, into canvas `c`; returns the link map. Its fonts are Times at each
# size, held by hidden items of `c`.
proc reference_render {c} {
    foreach size {14 16 18 20 24 30 34} {
        if {"reference$size" ni [font names]} {
            font create reference$size -family Times -size $size
        }
        $c create text 0 0 -text "" -font reference$size -state hidden
    }
    array set map {x {} y {} w {} h {} links {}}
    reference_walk $c map
    return [list $map(x) $map(y) $map(w) $map(h) $map(links)]
}

proc reference_walk {c mapvar} {
    upvar 1 $mapvar map
    unset -nocomplain tagname tagattr data
    set x 0
    set y 0
    set font reference14
    set title 0
    set link ""
    Nubo_Parse_HTML {
        set tag [string tolower $tagname]
        if {$tag in {h1 h2 h3 h4 h5 h6 /h1 /h2 /h3 /h4 /h5 /h6 p /p dt dl dd /dl br hr}} {
            incr y [font metrics $font -linespace]
            set x 0
        }
        switch -- $tag {
            title {set title 1}
            /title {set title 0}
            h1 {set font reference34}
            h2 {set font reference30}
            h3 {set font reference24}
            h4 {set font reference20}
            h5 {set font reference18}
            h6 {set font reference16}
            /h1 - /h2 - /h3 - /h4 - /h5 - /h6 {set font reference14}
            dd {set x 64}
            a {set link [Nubo_Attr_HTML $tagattr href]}
            /a {set link ""}
            img {
                set alt [Nubo_Attr_HTML $tagattr alt]
                if {$alt eq ""} {
                    set alt IMG
                }
                incr x [reference_run $c map $x $y $font "\[$alt\]" $link]
            }
        }
    } {
        if {!$title} {
            incr x [reference_run $c map $x $y $font $data $link]
        }
    }
}

# Draws one run and returns its width.
proc reference_run {c mapvar x y font text link} {
    upvar 1 $mapvar map
    set width [font measure $font $text]
    if {$link eq ""} {
        $c create text $x $y -text $text -anchor nw -font $font -tags rendered
        return $width
    }
    $c create text $x $y -text $text -anchor nw -font $font -tags rendered -fill blue
    set height [font metrics $font -linespace]
    lappend map(x) $x
    lappend map(y) $y
    lappend map(w) $width
    lappend map(h) $height
    lappend map(links) $link
    set bottom [expr {$y + $height}]
    $c create line $x $bottom [expr {$x + $width}] $bottom -fill blue -tags rendered
    return $width
}
