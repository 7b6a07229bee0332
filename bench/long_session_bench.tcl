# bench/long_session_bench.tcl: a long session: corpus page 08 loaded ten times in one browser.
# Each load is timed from move_to_url to the end of the redraw after it, the previous page's
# deletion included, and a scroll step (with its redraw) is timed after the first load and after
# the tenth. The floor is the same session's first load and its scroll step: the tenth load is
# at most 1.05 times the first, the scroll step after it at most 1.1 times the one after the
# first. Each session is a new browser process (long_session_run.tcl); the medians of the
# sessions' ratios count.
# Usage: tclsh long_session_bench.tcl PELARO-TEST, from the build folder, under a virtual
# display, with PELARO_CORPUS and PELARO_TESTSERVER set.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set pelaro_test [lindex $argv 0]
set sessions 3
set load_target 1.05
set scroll_target 1.1
set name 08-node-api-all.html
set page [file join $env(PELARO_CORPUS) $name]
if {![file exists $page]} {
    puts "SKIPPED: long_session benchmark: corpus page $name not found: looked in $page\
          (set PELARO_SHARED_DIR when configuring)"
    exit 77
}
lassign [bench_server $env(PELARO_CORPUS)] server port
set env(PELARO_BENCH_ARGS) [list http://127.0.0.1:$port/$name]

proc ms_list {list} {
    return [join [lmap x $list {format %.0f $x}] " "]
}

set load_ratios {}
set scroll_ratios {}
puts "$name loaded ten times in one browser, $sessions sessions (milliseconds)"
for {set s 1} {$s <= $sessions} {incr s} {
    set line [lindex [split [exec $pelaro_test --ui [file join $here long_session_run.tcl] \
                                 about:] \n] end]
    lassign $line times first_step last_step items
    if {[llength $times] != 10 || $items < 1000} {
        error "session $s did not load the page: $line"
    }
    set load_ratio [expr {[lindex $times end] / [lindex $times 0]}]
    set scroll_ratio [expr {$last_step / $first_step}]
    lappend load_ratios $load_ratio
    lappend scroll_ratios $scroll_ratio
    puts [format "session %d, %d items: loads %s; scroll step after the first %.2f, after the\
                  tenth %.2f; ratios %.3f and %.3f" $s $items [ms_list $times] $first_step \
              $last_step $load_ratio $scroll_ratio]
}
close $server
set load_ratio [median $load_ratios]
set scroll_ratio [median $scroll_ratios]
puts [format "tenth load against the first: %.3f %s (at most %.2f)" $load_ratio \
          [expr {$load_ratio <= $load_target ? "met" : "MISSED"}] $load_target]
puts [format "scroll step after the tenth load against the one after the first: %.3f %s\
              (at most %.2f)" $scroll_ratio \
          [expr {$scroll_ratio <= $scroll_target ? "met" : "MISSED"}] $scroll_target]
