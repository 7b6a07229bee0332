# bench/long_session_bench.tcl: a long session: corpus page 08 loaded ten times in one browser.
# Each load is timed from move_to_url to the end of the redraw after it, the previous page's
# deletion included; the floor of the tenth load is the same browser's first. A scroll step
# (with its redraw) is timed after the first load and after the tenth, each in turns with a
# second browser that holds the page after one load (the floor): a scroll step is bound by
# memory latency, and on a shared machine its time swings by a third from one second to the
# next, and from one process to another with the same page. The scroll ratio is the tenth's
# step over the first's, each over the floor's steps taken in the same turns. Targets: the
# tenth load at most 1.05 times the first, the scroll step after it at most 1.1 times the one
# after the first. Each session is a pair of new browser processes
# (long_session_run.tcl); the medians of the sessions' ratios count.
# Usage: tclsh long_session_bench.tcl PELARO-TEST, from the build folder, under a virtual
# display, with PELARO_CORPUS and PELARO_TESTSERVER set.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set pelaro_test [lindex $argv 0]
set sessions 5
set loads 10
set turns 6             ;# scroll measurements in turns, each of...
set steps 10            ;# ...so many steps
set load_target 1.05
set scroll_target 1.1
set name 08-node-api-all.html
lassign [bench_server $env(PELARO_CORPUS)] server port
set env(PELARO_BENCH_ARGS) [list http://127.0.0.1:$port/$name]

proc browser_start {} {
    set run [file join $::here long_session_run.tcl]
    return [pipe_start "the browser" $::pelaro_test --ui $run about:]
}
# A load in `pipe`: its milliseconds; the page must have been drawn.
proc load {pipe} {
    lassign [pipe_ask $pipe load] ms items
    if {$items < 1000} {
        error "the page was not drawn: $items items"
    }
    set ::items $items
    return $ms
}
# Scroll steps of the two browsers in turns: the median of each one's medians.
proc scroll_turns {a b} {
    set got_a {}
    set got_b {}
    for {set i 0} {$i < $::turns} {incr i} {
        lappend got_a [pipe_ask $a scroll $::steps]
        lappend got_b [pipe_ask $b scroll $::steps]
    }
    return [list [median $got_a] [median $got_b]]
}
proc ms_list {list} {
    return [join [lmap x $list {format %.0f $x}] " "]
}

set load_ratios {}
set scroll_ratios {}
puts "$name loaded $loads times in one browser, $sessions sessions (milliseconds)"
for {set s 1} {$s <= $sessions} {incr s} {
    set session [browser_start]
    set floor [browser_start]
    set times [list [load $session]]
    load $floor
    lassign [scroll_turns $session $floor] first_step floor_first
    while {[llength $times] < $loads} {
        lappend times [load $session]
    }
    lassign [scroll_turns $session $floor] last_step floor_last
    close $session
    close $floor
    set load_ratio [expr {[lindex $times end] / [lindex $times 0]}]
    set scroll_ratio [expr {($last_step / $floor_last) / ($first_step / $floor_first)}]
    lappend load_ratios $load_ratio
    lappend scroll_ratios $scroll_ratio
    puts [format "session %d, %d items: loads %s; scroll step after the first %.2f (floor\
                  %.2f), after the tenth %.2f (floor %.2f); ratios %.3f and %.3f" $s $items \
              [ms_list $times] $first_step $floor_first $last_step $floor_last $load_ratio \
              $scroll_ratio]
}
close $server
set load_ratio [median $load_ratios]
set scroll_ratio [median $scroll_ratios]
puts [format "tenth load against the first: %.3f %s (at most %.2f)" $load_ratio \
          [expr {$load_ratio <= $load_target ? "met" : "MISSED"}] $load_target]
puts [format "scroll step after the tenth load against the one after the first, each over the\
              floor's in the same turns: %.3f %s (at most %.2f)" $scroll_ratio \
          [expr {$scroll_ratio <= $scroll_target ? "met" : "MISSED"}] $scroll_target]
