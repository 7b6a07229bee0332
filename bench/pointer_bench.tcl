# bench/pointer_bench.tcl: what one pointer motion and one click cost, each a whole event as Tk
# delivers it (`event generate`, bindings included), on the about: page, on the largest corpus
# page and on a generated page of PELARO_LINKS links (1,000,000 unless set), ten to a line. The
# floor is the same event on the about: page, in the same run: a motion or a click must cost the
# same on any page. Beside it, the same event with bindings that only set the cursor or write
# the line (what Tk's delivery costs on that canvas), and the bindings' own scripts called
# directly.
# Each page is scrolled to its middle; the motions go to the middle of link rectangles in view
# and to points spread over the window, the clicks only to points beside every link (a click on
# a link would load it). Each point's event is timed over a few repeats; rounds alternate
# between the browser's bindings and the bare ones, and the median event of each counts.
# Run by pelaro-test with the interface script, from the build folder, with PELARO_CORPUS and
# PELARO_TESTSERVER set.
source [file join [file dirname [file normalize [info script]]] benchlib.tcl]
set corpus $env(PELARO_CORPUS)
set nlinks [expr {[info exists env(PELARO_LINKS)] ? $env(PELARO_LINKS) : 1000000}]
set rounds 3
set points 150
set repeats 10
set target 1.5

set root [file join [pwd] pointer-bench-[pid]]
file mkdir $root
set big [lindex [lsort [glob -directory $corpus *.html]] end]
file copy $big $root   ;# the server serves nothing outside its root
set f [open [file join $root links.html] w]
puts $f "<html><head><title>links</title></head><body><p>"
for {set i 0} {$i < $nlinks} {incr i} {
    puts -nonewline $f "<a href=\"l/$i.html\">link $i</a>"
    if {$i % 10 == 9} {
        puts $f <br>
    }
}
puts $f "</body></html>"
close $f

lassign [bench_server $root] server port
update

# The clicks' coordinate lines go nowhere.
namespace eval discard {
    proc handler {op chan args} {
        switch -- $op {
            initialize {return {initialize finalize write flush}}
            write {return ""}
            default {return ""}
        }
    }
}

set c .frame.browser
# The pointer's bindings are those of the canvas's binding tag page_pointer (ui/pointer.tcl).
set browser_bindings [list <Motion> [bind page_pointer <Motion>] \
                          <Button-1> [bind page_pointer <Button-1>]]
set floor_bindings {<Motion> {. configure -cursor left_ptr} <Button-1> {puts "%x %y"; flush stdout}}
proc use_bindings {bindings} {
    foreach {event script} $bindings {
        bind page_pointer $event $script
    }
}

# Microseconds of one event of the given type sent to the canvas at each of the points, each
# the mean of a few repeats at that point.
proc time_events {type points} {
    set got {}
    foreach {x y} $points {
        lappend got [lindex [time [list event generate .frame.browser $type -x $x -y $y] \
                                 $::repeats] 0]
    }
    return $got
}

# Microseconds of one call of a procedure with each of the points, as above.
proc time_calls {proc points} {
    set got {}
    foreach {x y} $points {
        lappend got [lindex [time [list $proc $x $y] $::repeats] 0]
    }
    return $got
}

# Window points at the middle of link rectangles in view, at most n of them.
proc link_points {n} {
    set c .frame.browser
    lassign [$c cget -scrollregion] - - right bottom
    set ox [expr {$right * [lindex [.frame.scrollx get] 0]}]
    set oy [expr {$bottom * [lindex [.frame.scrolly get] 0]}]
    set w [winfo width $c]
    set h [winfo height $c]
    set got {}
    foreach x $::linkx y $::linky lw $::linkw lh $::linkh {
        set wx [expr {round($x + $lw / 2.0 - $ox)}]
        set wy [expr {round($y + $lh / 2.0 - $oy)}]
        if {$wx >= 0 && $wx < $w && $wy >= 0 && $wy < $h} {
            lappend got $wx $wy
            if {[llength $got] >= 2 * $n} {
                break
            }
        }
    }
    return $got
}

# Window points on a grid over the canvas window, and those among them beside every link.
proc grid_points {n} {
    set c .frame.browser
    set step [expr {max(1, int(sqrt([winfo width $c] * [winfo height $c] / double($n))))}]
    set all {}
    set off {}
    for {set y 1} {$y < [winfo height $c]} {incr y $step} {
        for {set x 1} {$x < [winfo width $c]} {incr x $step} {
            lappend all $x $y
            event generate $c <Motion> -x $x -y $y
            if {[. cget -cursor] eq "left_ptr"} {
                lappend off $x $y
            }
        }
    }
    return [list $all $off]
}

puts [format "%-22s %8s %8s %-7s %9s %9s %9s %9s %9s %s" page links items event event_us \
          max_us bare_us script_us about_us "ratio to about:"]
set about {}
foreach page [list about: [file tail $big] links.html] {
    set ::address [expr {$page eq "about:" ? $page : "http://127.0.0.1:$port/$page"}]
    set t [clock microseconds]
    move_to_url
    set load_s [expr {([clock microseconds] - $t) / 1e6}]
    .frame.browser yview moveto 0.5
    update
    set over [link_points $points]
    lassign [grid_points $points] spread beside
    # Each motion over a link must show the hand, or the points are not what they claim.
    set hands 0
    foreach {x y} $over {
        event generate .frame.browser <Motion> -x $x -y $y
        incr hands [expr {[. cget -cursor] eq "hand2"}]
    }
    set items [llength [.frame.browser find withtag rendered]]
    set motion {}
    set click {}
    set floor_motion {}
    set floor_click {}
    set script_motion {}
    set script_click {}
    for {set r 0} {$r < $rounds} {incr r} {
        lappend script_motion {*}[time_calls pointer_motion [concat $over $spread]]
        lappend motion {*}[time_events <Motion> [concat $over $spread]]
        use_bindings $floor_bindings
        lappend floor_motion {*}[time_events <Motion> [concat $over $spread]]
        chan push stdout ::discard::handler
        lappend floor_click {*}[time_events <Button-1> $beside]
        use_bindings $browser_bindings
        lappend click {*}[time_events <Button-1> $beside]
        lappend script_click {*}[time_calls pointer_click $beside]
        chan pop stdout
    }
    foreach {event page_times floor_times script_times} [list \
            motion $motion $floor_motion $script_motion click $click $floor_click $script_click] {
        set m [median $page_times]
        if {$page eq "about:"} {
            dict set about $event $m
        }
        set ratio [expr {$m / [dict get $about $event]}]
        puts [format "%-22s %8d %8d %-7s %9.2f %9.2f %9.2f %9.2f %9.2f %5.2f %s" $page \
                  [llength $links] $items $event $m [lindex [lsort -real $page_times] end] \
                  [median $floor_times] [median $script_times] [dict get $about $event] $ratio \
                  [expr {$ratio <= $target ? "met" : "MISSED"}]]
    }
    puts [format "  load %.2f s; %d motions over links in view (%d showed the hand), %d spread,\
                  %d clicks beside the links, per round; target at most %.1f times about:" \
              $load_s [expr {[llength $over] / 2}] $hands [expr {[llength $spread] / 2}] \
              [expr {[llength $beside] / 2}] $target]
}
close $server
file delete -force $root
exit 0
