# bench/startup_lib.tcl: what the start-up and page-shown benchmarks share: programs timed from
# exec to the page shown by the X server's damage events (damage_shown, which stays connected
# to the display for the whole benchmark, so that the display never resets between runs), run
# as an unprivileged user with a home folder of its own (Xlib keeps no Compose cache for root,
# and each program keeps its own settings and caches there, as it would for a user).
# Defines procedures only.

# Starts the damage helper: as nobody when the benchmark runs as root (setpriv), with a new
# home folder either way; the X cookie is copied into it. LIMIT bounds one run (ms).
proc shown_start {helper {limit 20000}} {
    set home [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
                  pelaro-bench-home-[pid]]
    file delete -force $home
    file mkdir $home
    set ::shown_home $home
    set environment [list -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XCOMPOSECACHE HOME=$home]
    set root [expr {[exec id -u] == 0}]
    if {[info exists ::env(XAUTHORITY)]} {
        set cookie [file join $home .Xauthority]
        file copy $::env(XAUTHORITY) $cookie
        lappend environment XAUTHORITY=$cookie
    }
    set command [list env {*}$environment $helper $limit]
    if {$root} {
        set user nobody
        foreach file [glob -directory $home -nocomplain -types hidden *] {
            file attributes $file -owner $user
        }
        file attributes $home -owner $user
        set command [list setpriv --reuid=$user --regid=[exec id -g $user] --clear-groups \
                         {*}$command]
    }
    file attributes $home -permissions 0700
    set ::shown_helper [pipe_start damage_shown {*}$command 2>@ stderr]
    fconfigure $::shown_helper -buffering line
}

# Runs one program to its page shown: the last drawing before the screen stays still for
# QUIET ms. Returns {EXEC FIRST LAST DAMAGES STATUS}: the clock at exec and at the first and
# last damage (microseconds), the damage events and the exit status (-1: still running,
# stopped). OUT receives its standard output ("-": none); shown_file names a file in the home
# folder, where the unprivileged user may write.
proc shown_run {quiet out args} {
    puts $::shown_helper [join [list $quiet $out {*}$args] \t]
    if {[gets $::shown_helper line] < 0} {
        error "damage_shown ended"
    }
    if {[lindex $line 3] == 0} {
        error "nothing was drawn: $args"
    }
    return $line
}

proc shown_file {name} {
    return [file join $::shown_home $name]
}

# Milliseconds from exec to the page shown, for a result of shown_run.
proc shown_ms {result} {
    lassign $result start first last
    return [expr {($last - $start) / 1e3}]
}

# Ends the helper, then whatever the programs left running with the benchmark's home (Dillo
# starts its plugin daemon, dpid, which stays), found by that home in their environment, and
# removes the home.
proc shown_stop {} {
    close $::shown_helper
    foreach dir [glob -nocomplain -directory /proc {[0-9]*}] {
        if {[catch {open $dir/environ rb} f]} {
            continue
        }
        set environment [split [read $f] \0]
        close $f
        if {"HOME=$::shown_home" in $environment} {
            catch {exec kill [file tail $dir]}
        }
    }
    file delete -force $::shown_home
}

# "ratio R against WHO (target at most T: met)" for the median of a round's ratios.
proc ratio_line {ratios who {target ""}} {
    set r [median $ratios]
    set line [format "ratio %.2f against %s" $r $who]
    if {$target ne ""} {
        append line [format " (target at most %.2f: %s)" $target \
                         [expr {$r <= $target ? "met" : "MISSED"}]]
    }
    return $line
}
