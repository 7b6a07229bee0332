# tests/ui/readinglib.tcl: what the tests of the reading aids share (find.test,
# selection.test, linkfocus.test, pagetext.test), on top of uilib.tcl: their pages, served here,
# real events sent through the display with xdotool, the window points of the drawn runs'
# characters, and a fresh start on a page.
source [file join $env(PELARO_UI_TESTS) uilib.tcl]

set c .frame.browser

# Lines of words.html, as drawn after its <p>: runs "alpha beta Alpha" | "gamma " "del" "ta "
# "link" (a link) | "ALPHA end".
set words {<p>alpha beta Alpha<br>gamma <b>del</b>ta <a href="x.html">link</a><br>ALPHA end}
set words_text "alpha beta Alpha\ngamma delta link\nALPHA end"
# long.html: 300 lines, "needle" on line 250, links on lines 100, 200 and 290.
set long "<p>"
for {set i 1} {$i <= 300} {incr i} {
    append long [expr {$i == 250 ? "needle " : ""}] [expr {$i % 100 == 0 || $i == 290
        ? "<a href=\"l$i.html\">link $i</a>" : "line $i"}] <br>
}
# many.html: 5000 lines, "row 1" to "row 5000".
set many "<p>"
for {set i 1} {$i <= 5000} {incr i} {
    append many "row $i<br>"
}
# wide.html: a character beyond U+FFFF between two letters; wide-long.html: 3000 of them,
# each with an e acute, on many lines (over the 4000 bytes a transfer takes at once).
set wide {<p>x&#x1F600;y}
set wide_long "<p>[string repeat {&#x1F600;&#xe9; } 3000]"
# links.html: "one" and "two" touch, "three" follows a blank.
set web [serve [list words.html $words long.html $long many.html $many wide.html $wide wide-long.html $wide_long x.html {<title>X</title><p>x} \
                    links.html {<a href="one.html">one</a><a href="dir/two.html">two</a>
                                <a href="three.html">three</a>} \
                    one.html {<title>One</title><p>1} sub/dir/two.html {<title>Two</title><p>2} \
                    utf.html "<p>caf\u00e9 \u4e2d\u6587 \u0444"]]

# Real events. After each xdotool command a second one moves the pointer between two points of
# the status line and waits until the display has moved it; a round trip of our own then brings
# in every event that the display made for the commands, and `update` handles them.
set xdo_moves 0
proc xdo {args} {
    exec timeout 20 xdotool {*}$args
    exec timeout 20 xdotool mousemove --sync --window [winfo id .frame.message] \
        [expr {5 + [incr ::xdo_moves] % 2}] 5
    winfo pointerxy .
    update
}

# The window point of a canvas point, and the canvas point just right of the boundary before
# character k of the drawn run whose text is `run` (so nearest to that boundary).
proc window_point {cx cy} {
    list [expr {round($cx - [.frame.browser canvasx 0])}] \
        [expr {round($cy - [.frame.browser canvasy 0])}]
}
proc item_of {run} {
    foreach id [.frame.browser find withtag rendered] {
        if {[.frame.browser type $id] eq "text" && [.frame.browser itemcget $id -text] eq $run} {
            return $id
        }
    }
    error "no run \"$run\" drawn"
}
proc boundary {run k} {
    set id [item_of $run]
    lassign [.frame.browser coords $id] x y
    set font [.frame.browser itemcget $id -font]
    window_point [expr {$x + [font measure $font [string range $run 0 $k-1]] + 1}] [expr {$y + 5}]
}

proc start {page} {
    global web
    destroy .finddlg
    load_page [url $web $page]
    .frame.browser xview moveto 0
    .frame.browser yview moveto 0
    focus -force .frame.browser
    update
}
