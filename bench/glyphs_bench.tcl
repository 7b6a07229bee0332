# bench/glyphs_bench.tcl: a page of many distinct glyphs beside a Latin page of the same length.
# The ideograph page is "<p>" and 32 copies of the 16,384 ideographs U+5000 to U+8FFF (one run
# of 524,288 characters, 1,572,867 bytes); the Latin page is "<p>" and words of ASCII letters
# up to the same byte length (one run of 1,572,864 characters). Each page is loaded in fresh
# browsers (move_to_url and the first paint, with the glyphs of the page not yet rendered), then
# again with its glyphs rendered, and scrolled one step with its redraw; the best of the
# browsers counts. Then a bare wish, with Xft's stock glyph cache, makes the same item of the
# ideograph page once: the cost that the browser's glyph cache takes away.
# Run by pelaro-test with the interface script, from the build folder (./pelaro.gif), with
# PELARO_TESTSERVER set. PELARO_GLYPHS_BROWSERS overrides the number of fresh browsers (3),
# PELARO_GLYPHS_STOCK=0 leaves out the bare wish (which takes minutes where a font has the
# ideographs). The browsers are this script again, with PELARO_GLYPHS_URL set.
set self [file normalize [info script]]
set here [file dirname $self]
source [file join $here benchlib.tcl]
set steps 10
set rounds 3

# Paints what is pending and waits until the display has drawn it (a round trip).
proc paint {} {
    update
    winfo pointerxy .
}

# One load through its first paint: {seconds-of-move_to_url seconds-of-the-paint}.
proc load_timed {url} {
    set ::address $url
    set t0 [clock microseconds]
    move_to_url
    set t1 [clock microseconds]
    paint
    set t2 [clock microseconds]
    return [list [expr {($t1 - $t0) / 1e6}] [expr {($t2 - $t1) / 1e6}]]
}

proc load_about {} {
    set ::address about:
    move_to_url
    paint
}

# Milliseconds of `steps` scroll steps of one unit to the right from the left edge, each with its
# redraw; the pages are one line, so the view moves sideways.
proc time_scroll_x {c steps} {
    $c xview moveto 0
    paint
    set got {}
    for {set i 0} {$i < $steps} {incr i} {
        set t [clock microseconds]
        $c xview scroll 1 units
        update idletasks
        winfo pointerxy .
        lappend got [expr {([clock microseconds] - $t) / 1e3}]
    }
    return $got
}

# A browser of its own: each page's first load, its best load once its glyphs are rendered
# (move_to_url and paint together), and its median scroll step; one line per page, then the
# browser's peak resident memory.
if {[info exists env(PELARO_GLYPHS_URL)]} {
    paint
    set first {}
    foreach page {latin.html ideographs.html} {
        load_about
        dict set first $page [load_timed $env(PELARO_GLYPHS_URL)/$page]
    }
    foreach page {latin.html ideographs.html} {
        set best ""
        for {set r 0} {$r < $rounds} {incr r} {
            load_about
            set t [tcl::mathop::+ {*}[load_timed $env(PELARO_GLYPHS_URL)/$page]]
            if {$best eq "" || $t < $best} {
                set best $t
            }
        }
        set redraw [median [time_scroll_x .frame.browser $steps]]
        puts [list $page {*}[dict get $first $page] $best $redraw]
    }
    puts [list peak [rss VmHWM]]
    exit 0
}

# The pages, in a folder of the build folder.
set root [file join [pwd] glyphs-bench-[pid]]
file mkdir $root
set ideographs ""
for {set c 0x5000} {$c <= 0x8FFF} {incr c} {
    append ideographs [format %c $c]
}
set ideographs [string repeat $ideographs 32]
set f [open [file join $root ideographs.html] wb]
puts -nonewline $f [encoding convertto utf-8 <p>$ideographs]
close $f
set bytes [file size [file join $root ideographs.html]]
set words "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
set latin <p>[string repeat $words [expr {$bytes / [string length $words] + 1}]]
set f [open [file join $root latin.html] wb]
puts -nonewline $f [string range $latin 0 $bytes-1]
close $f

set fonts [lsort -unique [lmap line [split [exec fc-list :charset=5000-8fff family] \n] {
    if {$line eq ""} continue
    lindex [split $line ,] 0
}]]
if {$fonts eq ""} {
    puts "no font here has U+5000 to U+8FFF: each is drawn as the same empty box, one glyph\
          for all, so nothing here tries the glyph cache (scripts/install-deps bench installs\
          fonts-wqy-zenhei)"
} else {
    puts "fonts with U+5000 to U+8FFF: [join $fonts {; }]"
}

lassign [bench_server $root] server port
set browsers [expr {[info exists env(PELARO_GLYPHS_BROWSERS)] ? $env(PELARO_GLYPHS_BROWSERS)
                    : 3}]
set rows {}
set peaks {}
for {set b 0} {$b < $browsers} {incr b} {
    set out [exec env PELARO_GLYPHS_URL=http://127.0.0.1:$port \
                 [info nameofexecutable] --ui $self about: 2>@ stderr]
    foreach line [split [string trim $out] \n] {
        if {[lindex $line 0] eq "peak"} {
            lappend peaks [lindex $line 1]
            continue
        }
        lassign $line page load paint warm redraw
        dict lappend rows $page [list [expr {$load + $paint}] $load $paint $warm $redraw]
    }
}
close $server

# The best of the browsers for each figure.
proc best {rows page i} {
    return [least [lmap row [dict get $rows $page] {lindex $row $i}]]
}
puts [format "%-16s %9s %9s %10s %9s %9s %9s %10s" page bytes chars first_s move_to_url \
          paint_s again_s redraw_ms]
foreach page {latin.html ideographs.html} text [list [string range $latin 3 $bytes-1] \
                                                   $ideographs] {
    puts [format "%-16s %9d %9d %10.4f %9.4f %9.4f %9.4f %10.2f" $page \
              [file size [file join $root $page]] [string length $text] \
              [best $rows $page 0] [best $rows $page 1] [best $rows $page 2] \
              [best $rows $page 3] [best $rows $page 4]]
}
set ratios {}
foreach i {0 1 3 4} {
    lappend ratios [expr {[best $rows ideographs.html $i] / [best $rows latin.html $i]}]
}
lassign $ratios first move again redraw
puts [format "ideographs against latin: first load %.2f (move_to_url alone %.2f), load again\
              %.2f, redraw %.2f (best of %d browsers each; peak RSS %.0f MB)" $first $move \
          $again $redraw $browsers [expr {[least $peaks] / 1e6}]]
puts [format "target: the ideograph page loads in at most 2 times the Latin page's time: %s" \
          [expr {max($first, $move, $again) <= 2 ? "met" : "MISSED"}]]

# The same item in a bare wish with Xft's stock glyph cache.
if {![info exists env(PELARO_GLYPHS_STOCK)] || $env(PELARO_GLYPHS_STOCK)} {
    set text_file [file join $root ideographs.txt]
    set f [open $text_file wb]
    puts -nonewline $f [encoding convertto utf-8 $ideographs]
    close $f
    if {[catch {exec timeout 900 wish [file join $here glyphs_floor.tcl] $text_file} got]} {
        puts "bare wish, Xft's stock glyph cache: no answer within 900 s ($got)"
    } else {
        lassign $got measure item first_paint step
        puts [format "bare wish, Xft's stock glyph cache, the ideograph page's item: font measure\
                      %.2f s, the item %.2f s, first paint %.2f s, one scroll step %.2f s; the\
                      browser's first load and paint %.2f s" $measure $item $first_paint $step \
                  [best $rows ideographs.html 0]]
    }
}
file delete -force $root
exit 0
