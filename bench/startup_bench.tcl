# bench/startup_bench.tcl: from exec to the about: page shown, by the X server's damage events
# (the last drawing before the screen stays quiet for 300 ms; bench/damage_shown.c), beside a bare wish
# mapping a 500x500 canvas, beside Dillo on its own start page (about:splash) and beside a wish
# that builds the browser's window and draws the same about: page (startup_floor.tcl). Then
# the browser's start-up by phase, from the clocks that the test executable takes (main
# entered, Tcl_Init and Tk_Init done) and the end of the interface script. Every program runs
# as an unprivileged user with a home of its own, one kind after the other in each round; the
# medians count, and each ratio is the median of the rounds' ratios, so that the programs of a
# round meet the same load of the machine.
# Usage: tclsh startup_bench.tcl PELARO PELARO-TEST DAMAGE-SHOWN ROUNDS, from the build folder
# (./pelaro.gif), under a virtual display.
lassign $argv pelaro pelaro_test helper rounds
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here startup_lib.tcl]

# The about: page's items, as the same-window peer draws them (written before the runs, as
# the benchmark's own user).
set items [file join [pwd] startup-items-[pid].txt]
set writer [file join [pwd] startup-write-[pid].tcl]
set f [open $writer w]
puts $f [list source [file join $here benchlib.tcl]]
puts $f [list write_items $items]
puts $f {exit 0}
close $f
exec $pelaro_test --ui $writer about:
file delete $writer

shown_start $helper
set bare [shown_file bare.tcl]
set f [open $bare w]
puts $f {wm geometry . 500x500; pack [canvas .c -background white]}
close $f
set phases_script [shown_file phases.tcl]
set f [open $phases_script w]
puts $f {puts "$startup_clocks [clock microseconds]"; flush stdout; vwait forever}
close $f
file attributes $bare -permissions 0644
file attributes $phases_script -permissions 0644
set phases_out [shown_file phases.out]

set runs [dict create \
    browser [list $pelaro about:] \
    bare [list wish $bare] \
    window [list wish [file join $here startup_floor.tcl] $items]]
set dillo [auto_execok dillo]
if {$dillo ne ""} {
    dict set runs dillo [list {*}$dillo about:splash]
}

proc phases_run {} {
    global pelaro_test phases_script phases_out
    set result [shown_run 300 $phases_out $pelaro_test --ui $phases_script about:]
    set f [open $phases_out]
    lassign [gets $f] main tcl tk ui
    close $f
    lassign $result start first last
    return [list [expr {($main - $start) / 1e3}] [expr {($tcl - $main) / 1e3}] \
                [expr {($tk - $tcl) / 1e3}] [expr {($ui - $tk) / 1e3}] \
                [expr {($first - $ui) / 1e3}] [expr {($last - $first) / 1e3}] \
                [expr {($last - $start) / 1e3}]]
}

# One untimed run of each first: warm file caches, and the Compose cache written.
dict for {name command} $runs {
    shown_run 300 - {*}$command
}
phases_run
set times [dict create]
set phases {}
for {set i 0} {$i < $rounds} {incr i} {
    dict for {name command} $runs {
        dict lappend times $name [shown_ms [shown_run 300 - {*}$command]]
    }
    lappend phases [phases_run]
}
shown_stop
file delete $items

proc line {what list} {
    return [format "%-44s %6.1f ms (median of %d; best %.1f)" $what [median $list] \
                [llength $list] [least $list]]
}
proc ratios {a b} {
    return [lmap x [dict get $::times $a] y [dict get $::times $b] {expr {$x / $y}}]
}
puts [line "browser, exec to about: shown:" [dict get $times browser]]
puts [line "bare wish mapping a 500x500 canvas:" [dict get $times bare]]
puts [line "wish drawing the same window and page:" [dict get $times window]]
if {[dict exists $times dillo]} {
    puts [line "Dillo, exec to about:splash shown:" [dict get $times dillo]]
}
puts [ratio_line [ratios browser bare] "the bare wish" 1.10]
if {[dict exists $times dillo]} {
    puts [ratio_line [ratios browser dillo] "Dillo" 1.30]
} else {
    puts "Dillo is not installed (scripts/install-deps bench): no ratio against it"
}
puts [ratio_line [ratios browser window] "the wish drawing the same window and page"]
puts "start-up by phase (the test executable: the same start-up, medians of $rounds):"
set names {"exec to main" "main to Tcl_Init done" "Tk_Init" "interface script, about: drawn"
    "event loop to the first drawing" "first drawing to the last" "exec to about: shown"}
foreach name $names column {0 1 2 3 4 5 6} {
    puts [format "  %-40s %6.1f ms" $name [median [lmap p $phases {lindex $p $column}]]]
}
