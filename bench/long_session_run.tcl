# bench/long_session_run.tcl: one long session for long_session_bench.tcl: loads one page ten
# times in this browser, each load through move_to_url with the redraw that follows, and times
# a run of scroll steps from the middle of the page after the first load and after the tenth.
# Prints one line: the ten loads' milliseconds, then the median scroll step after the first
# and after the tenth, then the canvas's item count.
# Run by pelaro-test with the interface script: long_session_run.tcl about:, with
# PELARO_BENCH_ARGS holding the page's URL.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here floor_lib.tcl]
set loads 10
set steps 40
set c .frame.browser
set address [lindex $env(PELARO_BENCH_ARGS) 0]
update
set times {}
set scroll {}
for {set i 1} {$i <= $loads} {incr i} {
    set t [clock microseconds]
    move_to_url
    update
    lappend times [expr {([clock microseconds] - $t) / 1e3}]
    if {$i == 1 || $i == $loads} {
        lappend scroll [median [time_scroll $c $steps]]
    }
}
puts [list $times {*}$scroll [llength [$c find withtag rendered]]]
exit 0
