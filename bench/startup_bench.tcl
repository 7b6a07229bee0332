# bench/startup_bench.tcl: start-up to the first drawn about: page, next to a bare wish that
# opens a 500x500 window with a canvas, and next to a wish that builds the browser's window and
# draws the same about: page (startup_floor.tcl): the bare wish draws no text, so it pays for
# no fonts, no menu bar and no widgets. Each run is a new process, timed from just before it is
# started to the moment it has drawn its window (it writes the clock then, and exits); the
# three alternate, and the median of the ratios of the runs of one round counts, so that they
# meet the same load of the machine.
# Usage: tclsh startup_bench.tcl PELARO-TEST RUNS, from the build folder (./pelaro.gif), under
# a virtual display. The browser is pelaro-test: the same start-up as pelaro, the interface
# script (which draws about: before the event loop), then a script that draws and exits.
lassign $argv pelaro_test runs
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set drawn [file join [pwd] startup-drawn-[pid].tcl]
set bare [file join [pwd] startup-bare-[pid].tcl]
set f [open $drawn w]
puts $f {update; puts [clock microseconds]; exit 0}
close $f
set items [file join [pwd] startup-items-[pid].txt]
set f [open $bare w]
puts $f {wm geometry . 500x500; pack [canvas .c -background white]; update
    puts [clock microseconds]; exit 0}
close $f

proc timed {args} {
    set t [clock microseconds]
    set drawn [exec {*}$args]
    return [expr {($drawn - $t) / 1e3}]
}

# The about: page's items, as the same-window peer draws them.
set f [open [file join [pwd] startup-write-[pid].tcl] w]
puts $f [list source [file join $here benchlib.tcl]]
puts $f [list write_items $items]
puts $f {exit 0}
close $f
exec $pelaro_test --ui [file join [pwd] startup-write-[pid].tcl] about:
file delete [file join [pwd] startup-write-[pid].tcl]
set same [list wish [file join $here startup_floor.tcl] $items]

# One run of each first, untimed, so that all start from warm file caches.
timed $pelaro_test --ui $drawn about:
timed wish $bare
timed {*}$same
set browser {}
set peer {}
set window {}
set ratios {}
set window_ratios {}
for {set i 0} {$i < $runs} {incr i} {
    lappend browser [set b [timed $pelaro_test --ui $drawn about:]]
    lappend peer [set p [timed wish $bare]]
    lappend window [set w [timed {*}$same]]
    lappend ratios [expr {$b / $p}]
    lappend window_ratios [expr {$b / $w}]
}
file delete $drawn $bare $items
proc line {what list} {
    return [format "%-36s %6.1f ms (median of %d; best %.1f)" $what [median $list] \
                [llength $list] [lindex [lsort -real $list] 0]]
}
set ratio [median $ratios]
puts [line "start-up to the drawn about: page:" $browser]
puts [line "bare wish with a 500x500 canvas:" $peer]
puts [line "wish drawing the same window:" $window]
puts [format "ratio %.2f against the bare wish, the median of the %d rounds (target at most\
              1.15: %s)" $ratio $runs [expr {$ratio <= 1.15 ? "met" : "MISSED"}]]
puts [format "ratio %.2f against the wish drawing the same window and page" \
          [median $window_ratios]]
