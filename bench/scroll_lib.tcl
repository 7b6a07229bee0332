# bench/scroll_lib.tcl: the scrolling events that scroll_bench.tcl sends to the browser and
# scroll_floor.tcl to a bare canvas, timed with the redraw that follows. Defines procedures only.

# Milliseconds from queueing the events at the tail of Tk's event queue, as the display hands
# over a burst, until they are handled, the idle handlers (the redraw) have run and a round trip
# to the display has come back. Each event is {WINDOW PATTERN ?OPTION VALUE ...?}.
proc time_queued {events} {
    set t [clock microseconds]
    foreach event $events {
        event generate {*}$event -when tail
    }
    update
    winfo pointerxy .
    return [expr {([clock microseconds] - $t) / 1e3}]
}

# The press and release of n wheel notches on a window: button 5 down, 4 up.
proc notches {w button n} {
    set events {}
    for {set i 0} {$i < $n} {incr i} {
        lappend events [list $w <ButtonPress-$button> -x 100 -y 100] \
            [list $w <ButtonRelease-$button> -x 100 -y 100]
    }
    return $events
}

# The press and release of a key n times on a window.
proc key_presses {w key n} {
    set events {}
    for {set i 0} {$i < $n} {incr i} {
        lappend events [list $w <KeyPress-$key>] [list $w <KeyRelease-$key>]
    }
    return $events
}

# Milliseconds of each of `steps` wheel notches down from the middle of the page, one at a time.
proc time_notches {c steps} {
    $c yview moveto 0.5
    update
    set got {}
    for {set i 0} {$i < $steps} {incr i} {
        lappend got [time_queued [notches $c 5 1]]
    }
    return $got
}
