# bench/scroll_bench.tcl: scrolling on the largest corpus page (or the page PELARO_PAGE names),
# each event with the redraw that follows, beside the floor: the redraw alone of a bare wish
# (scroll_floor.tcl) whose canvas, of the same size, holds the same items and takes the same
# steps. In the browser: a scroll step, a wheel notch (press and release), a burst of 50 notches
# queued at once, Page Down, Page Up, the arrows, Home and End, and bursts of 50 arrow keys. The
# floor also gives what the redraw is made of: its drawing alone (only the items in view) and
# so the walk over every item; and a notch with Tk's own handling of the canvas's pointer.
# Each round starts a new bare wish and asks it for its figures in turns with the browser's; the
# median of each counts.
# Run by pelaro-test with the interface script, from the build folder, with PELARO_CORPUS and
# PELARO_TESTSERVER set.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
source [file join $here floor_lib.tcl]
source [file join $here scroll_lib.tcl]
set corpus $env(PELARO_CORPUS)
set page [bench_page $corpus]
set rounds 5
set steps 40
set burst 50
set target 1.1          ;# an event with its redraw, against the bare canvas's redraw
set burst_target 2.0    ;# a burst, against the same

set server [bench_load $corpus $page]
set c .frame.browser
set items_file [file join [pwd] scroll-bench-items-[pid].txt]
write_items $items_file
set width [winfo width $c]
set height [winfo height $c]
# The keys act wherever the focus is in the main window but in the address bar.
focus -force $c
update

# Milliseconds of each of n presses of a key, one at a time, from the middle of the page.
proc time_keys {key n} {
    .frame.browser yview moveto 0.5
    update
    set got {}
    for {set i 0} {$i < $n} {incr i} {
        lappend got [time_queued [key_presses .frame.browser $key 1]]
    }
    return $got
}

# Milliseconds of Home and End, taken in turn.
proc time_ends {n} {
    set got {}
    for {set i 0} {$i < $n} {incr i} {
        lappend got [time_queued [key_presses .frame.browser [expr {$i % 2 ? "End" : "Home"}] 1]]
    }
    return $got
}

# Milliseconds of bursts queued at once from the middle of the page: one down, one back up.
# How far the first moved the view is kept in ::moved(NAME).
proc time_bursts {name down up} {
    set c .frame.browser
    $c yview moveto 0.5
    update
    set top [$c canvasy 0]
    set got [time_queued $down]
    set ::moved($name) [expr {round([$c canvasy 0] - $top)}]
    return [list $got [time_queued $up]]
}

# The floor, a bare wish with the same items, asked for its figures between the browser's own,
# so that both run under the same load of the machine.
proc floor_start {} {
    return [pipe_start "the bare wish" wish [file join $::here scroll_floor.tcl] $::items_file \
                $::width $::height]
}

set names {step notch burst next prior down up ends key_burst}
foreach name $names {
    set browser($name) {}
}
set floor [dict create redraw {} notch {} visible {}]
set chunks 4
set n [expr {$steps / $chunks}]
for {set r 0} {$r < $rounds} {incr r} {
    set pipe [floor_start]
    for {set k 0} {$k < $chunks} {incr k} {
        dict lappend floor redraw {*}[pipe_ask $pipe redraw $n]
        lappend browser(step) {*}[time_scroll $c $n]
        lappend browser(notch) {*}[time_notches $c $n]
        foreach {name key} {next Next prior Prior down Down up Up} {
            lappend browser($name) {*}[time_keys $key [expr {$n / 2}]]
        }
        lappend browser(ends) {*}[time_ends [expr {$n / 2}]]
        dict lappend floor notch {*}[pipe_ask $pipe notch $n]
    }
    lappend browser(burst) {*}[time_bursts burst [notches $c 5 $burst] [notches $c 4 $burst]]
    lappend browser(key_burst) {*}[time_bursts key_burst [key_presses $c Down $burst] \
                                       [key_presses $c Up $burst]]
    lassign [pipe_ask $pipe visible $steps] visible_items times
    dict lappend floor visible {*}$times
    close $pipe
}
file delete $items_file

set redraw [median [dict get $floor redraw]]
set visible [median [dict get $floor visible]]
puts [format "%s, %d items, canvas %dx%d, medians of %d rounds" $page \
          [llength [$c find withtag rendered]] $width $height $rounds]
puts [format "bare canvas with the same items: redraw after a scroll %.2f ms (max %.2f);\
              drawing alone (the %d items in view) %.2f ms, so the walk over every item\
              %.2f ms" $redraw [lindex [lsort -real [dict get $floor redraw]] end] \
          $visible_items $visible [expr {$redraw - $visible}]]
puts [format "  with Tk's own handling of the pointer: a wheel notch %.2f ms, %.2f times the\
              redraw" [median [dict get $floor notch]] \
          [expr {[median [dict get $floor notch]] / $redraw}]]
puts [format "%-34s %9s %9s %9s %7s %s" browser ms max_ms redraw_ms ratio target]
foreach {name label limit} [list \
        step "scroll step (yview scroll 1 units)" $target \
        notch "wheel notch" $target \
        burst "burst of $burst notches" $burst_target \
        next "Page Down" $target \
        prior "Page Up" $target \
        down "Down" $target \
        up "Up" $target \
        ends "Home and End" $target \
        key_burst "burst of $burst Down or Up keys" $burst_target] {
    set m [median $browser($name)]
    set ratio [expr {$m / $redraw}]
    puts [format "%-34s %9.2f %9.2f %9.2f %7.2f %s (at most %.1f)" $label $m \
              [lindex [lsort -real $browser($name)] end] $redraw $ratio \
              [expr {$ratio <= $limit ? "met" : "MISSED"}] $limit]
}
puts [format "  a burst of %d notches moved the view %d px, %d notches one by one move it %d px;\
              %d Down keys %d px, one by one %d px" $burst $moved(burst) $burst \
          [expr {$burst * 5 * $scroll_line}] $burst $moved(key_burst) \
          [expr {$burst * $scroll_line}]]
close $server
exit 0
