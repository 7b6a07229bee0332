# bench/startup_bench.tcl: start-up to the first drawn about: page, next to a bare wish that
# opens a 500x500 window with a canvas. Each run is a new process, timed from just before it is
# started to the moment it has drawn its window (it writes the clock then, and exits); the two
# alternate, and the median of the ratios of the pairs counts, so that both of a pair meet the
# same load of the machine.
# Usage: tclsh startup_bench.tcl PELARO-TEST RUNS, from the build folder (./pelaro.gif), under
# a virtual display. The browser is pelaro-test: the same start-up as pelaro, the interface
# script (which draws about: before the event loop), then a script that draws and exits.
lassign $argv pelaro_test runs
set here [file dirname [file normalize [info script]]]
set drawn [file join [pwd] startup-drawn-[pid].tcl]
set bare [file join [pwd] startup-bare-[pid].tcl]
set f [open $drawn w]
puts $f {update; puts [clock microseconds]; exit 0}
close $f
set f [open $bare w]
puts $f {wm geometry . 500x500; pack [canvas .c -background white]; update
    puts [clock microseconds]; exit 0}
close $f

proc timed {args} {
    set t [clock microseconds]
    set drawn [exec {*}$args]
    return [expr {($drawn - $t) / 1e3}]
}

proc median {list} {
    set sorted [lsort -real $list]
    return [lindex $sorted [expr {[llength $sorted] / 2}]]
}

# One run of each first, untimed, so that both start from warm file caches.
timed $pelaro_test --ui $drawn about:
timed wish $bare
set browser {}
set peer {}
set ratios {}
for {set i 0} {$i < $runs} {incr i} {
    lappend browser [set b [timed $pelaro_test --ui $drawn about:]]
    lappend peer [set p [timed wish $bare]]
    lappend ratios [expr {$b / $p}]
}
file delete $drawn $bare
set b [median $browser]
set p [median $peer]
set ratio [median $ratios]
puts [format "start-up to the drawn about: page: %.1f ms (median of %d; best %.1f)" \
          $b $runs [lindex [lsort -real $browser] 0]]
puts [format "bare wish with a 500x500 canvas:   %.1f ms (median of %d; best %.1f)" \
          $p $runs [lindex [lsort -real $peer] 0]]
puts [format "ratio %.2f, the median of the %d pairs (target at most 1.15: %s)" $ratio $runs \
          [expr {$ratio <= 1.15 ? "met" : "NOT met"}]]
