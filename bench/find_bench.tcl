# bench/find_bench.tcl: find in page on the largest corpus page (or the page PELARO_PAGE names),
# beside one scroll step of the same page with its redraw, measured in the same run: a search
# for the next match (the search, its mark and the move of the view, without the redraw that
# follows) must cost no more than the step. Three texts: a frequent one, one with a few dozen
# matches spread over the page, and one with none (every search reads the whole text). Rounds
# alternate between the scroll steps and the searches; the median of each counts. Reading the
# page's text, which the first search of a page does, is timed apart, and so are a whole-page
# selection (Ctrl+A), one step of a drag over a long selection and a press on the page.
# Run by pelaro-test with the interface script, from the build folder, with PELARO_CORPUS and
# PELARO_TESTSERVER set.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here floor_lib.tcl]
set corpus $env(PELARO_CORPUS)
set page [bench_page $corpus]
set rounds 5
set steps 40
set needles {callback stream.pipeline {no such text qzxj}}

set server [bench_load $corpus $page]
set c .frame.browser
find_dialog
update

proc ms {script} {
    set t [clock microseconds]
    uplevel 1 $script
    return [expr {([clock microseconds] - $t) / 1e3}]
}

# Reading the page's text: the first time, and again from scratch.
set first_read [ms page_text_read]
set reads {}
for {set i 0} {$i < 3} {incr i} {
    set page_text_ends ""
    lappend reads [ms page_text_read]
}

# Milliseconds of each of `steps` searches for the next match of a text, from the top of the
# page; with `redraw`, each is followed by the display's redraw, as a scroll step is timed.
proc time_find {needle steps {redraw 0}} {
    find_close
    find_dialog
    .finddlg.f1.text delete 0 end
    .finddlg.f1.text insert 0 $needle
    set got {}
    for {set i 0} {$i < $steps} {incr i} {
        set t [clock microseconds]
        find_step 1
        if {$redraw} {
            update idletasks
            winfo pointerxy .
        }
        lappend got [expr {([clock microseconds] - $t) / 1e3}]
    }
    return $got
}

set scroll {}
foreach needle $needles {
    set find($needle) {}
    set drawn($needle) {}
}
for {set r 0} {$r < $rounds} {incr r} {
    lappend scroll {*}[time_scroll $c $steps]
    foreach needle $needles {
        lappend find($needle) {*}[time_find $needle $steps]
        lappend drawn($needle) {*}[time_find $needle 5 1]
    }
}
set matches [lmap needle $needles {
    set n 0
    set at -1
    while {[set at [string first $needle $page_lower [expr {$at + 1}]]] >= 0} {
        incr n
    }
    set n
}]
find_close

# Ctrl+A on the whole page, and one motion of a drag that moves the end of a selection of half
# the page by a line.
set all [ms {select_set 0 [string length $page_text]}]
set lines [llength $page_line_start]
set clear [ms select_clear]
set half [lindex $page_line_start [expr {$lines / 2}]]
select_set 0 $half
set drag {}
for {set i 1} {$i <= 20} {incr i} {
    set end [lindex $page_line_start [expr {$lines / 2 + $i}]]
    lappend drag [ms {select_set 0 $end}]
}
select_clear

# A press on the page, which every click makes: with nothing selected, and with a selection
# of half the page to clear.
set presses {}
set clearing {}
for {set i 0} {$i < 50} {incr i} {
    lappend presses [ms {select_start 10 [expr {10 + $i}]}]
    select_set 0 $half
    lappend clearing [ms {select_start 10 [expr {10 + $i}]}]
}

set s [median $scroll]
puts [format "%s: %d items, %d lines of text, %d characters; canvas %dx%d" $page \
          [llength [$c find withtag rendered]] $lines [string length $page_text] \
          [winfo width $c] [winfo height $c]]
puts [format "reading the page's text: %.1f ms the first time, %.1f ms (best of 3) again" \
          $first_read [least $reads]]
puts [format "scroll step with its redraw: median %.2f ms (max %.2f), %d steps" $s \
          [lindex [lsort -real $scroll] end] [llength $scroll]]
puts [format "%-22s %8s %11s %9s %9s %16s %s" text matches find_ms max_ms ratio with_redraw_ms \
          target]
foreach needle $needles n $matches {
    set f [median $find($needle)]
    puts [format "%-22s %8d %11.3f %9.3f %9.3f %16.2f %s" "\"$needle\"" $n $f \
              [lindex [lsort -real $find($needle)] end] [expr {$f / $s}] \
              [median $drawn($needle)] [expr {$f <= $s ? "met" : "MISSED"}]]
}
puts "target: the median search at most one scroll step (ratio at most 1.00)"
puts [format "select all (Ctrl+A): %.1f ms, cleared in %.1f ms; a drag step over half the page:\
              median %.2f ms (max %.2f)" $all $clear [median $drag] \
          [lindex [lsort -real $drag] end]]
puts [format "a press on the page: median %.3f ms, %.1f ms when it clears that selection" \
          [median $presses] [median $clearing]]
close $server
exit 0
