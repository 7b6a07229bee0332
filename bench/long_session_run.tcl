# bench/long_session_run.tcl: a browser of long_session_bench.tcl, run by pelaro-test with the
# interface script: long_session_run.tcl about:, with PELARO_BENCH_ARGS holding the page's URL.
# It says "ready", then answers each line of its input with one line:
#   load        loads the page through move_to_url, with the redraw that follows: the
#               milliseconds, then the canvas's item count;
#   scroll N    the median milliseconds of N scroll steps from the middle of the page, each
#               with its redraw.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here floor_lib.tcl]
set c .frame.browser
set address [lindex $env(PELARO_BENCH_ARGS) 0]
update
puts ready
flush stdout
while {[gets stdin line] >= 0} {
    lassign $line what n
    switch -- $what {
        load {
            set t [clock microseconds]
            move_to_url
            update
            puts [list [expr {([clock microseconds] - $t) / 1e3}] \
                      [llength [$c find withtag rendered]]]
        }
        scroll {
            puts [median [time_scroll $c $n]]
        }
    }
    flush stdout
}
exit 0
