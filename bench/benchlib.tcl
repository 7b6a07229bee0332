# bench/benchlib.tcl: what the interface benchmarks share: the loopback test server over a
# folder, the drawn page written out for a bare wish to draw again, and the process's memory.
# Defines procedures only; the floors (bare wishes) source it too.

# Starts pelaro-testserver (PELARO_TESTSERVER) over a folder and returns {pipe port}; closing
# the pipe stops it.
proc bench_server {root} {
    set server [open [list | $::env(PELARO_TESTSERVER) --root $root] r+]
    gets $server port
    return [list $server $port]
}

# The page a display benchmark scrolls and searches: the one PELARO_PAGE names, else the
# corpus's largest (the last by name).
proc bench_page {corpus} {
    if {[info exists ::env(PELARO_PAGE)]} {
        return $::env(PELARO_PAGE)
    }
    return [file tail [lindex [lsort [glob -directory $corpus *.html]] end]]
}

# Serves the corpus and loads one of its pages into the browser; returns the server's pipe.
proc bench_load {corpus page} {
    lassign [bench_server $corpus] server port
    update
    set ::address http://127.0.0.1:$port/$page
    move_to_url
    update
    return $server
}

# The drawn page as a floor reads it: one item a line, in drawing order:
# {t X Y FONT FILL TEXT} for a run, {l X1 Y1 X2 Y2} for an underline.
proc write_items {file} {
    set c .frame.browser
    set f [open $file w]
    fconfigure $f -encoding utf-8
    foreach id [$c find withtag rendered] {
        if {[$c type $id] eq "text"} {
            set fill [$c itemcget $id -fill]
            if {$fill eq "#000000"} {
                set fill ""
            }
            puts $f [list t {*}[$c coords $id] [$c itemcget $id -font] $fill \
                         [$c itemcget $id -text]]
        } else {
            puts $f [list l {*}[$c coords $id]]
        }
    }
    close $f
}

# A program that says "ready" on its first line, then answers each line of its input with one
# line (scroll_floor.tcl, long_session_run.tcl): pipe_start starts it (`what` names it in an
# error), pipe_ask sends it one request and returns its answer.
proc pipe_start {what args} {
    set pipe [open [list | {*}$args] r+]
    if {[gets $pipe line] < 0 || $line ne "ready"} {
        error "$what did not start: [catch {close $pipe} err] $err"
    }
    return $pipe
}
proc pipe_ask {pipe args} {
    puts $pipe $args
    flush $pipe
    if {[gets $pipe line] < 0} {
        error "the program ended: [catch {close $pipe} err] $err"
    }
    return $line
}

proc median {list} {
    set sorted [lsort -real $list]
    return [lindex $sorted [expr {[llength $sorted] / 2}]]
}

proc least {list} {
    return [lindex [lsort -real $list] 0]
}

# The process's resident memory in bytes (VmRSS), or another field of /proc/self/status.
proc rss {{field VmRSS}} {
    set f [open /proc/self/status r]
    set text [read $f]
    close $f
    regexp -line "^$field:\\s+(\\d+) kB" $text -> kib
    return [expr {$kib * 1024}]
}
