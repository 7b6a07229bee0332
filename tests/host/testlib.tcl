# tests/host/testlib.tcl: what every script test of the browser needs: tcltest, the loopback
# test server (started and stopped through a pipe), the build's programs, small files, child
# runs of a program, and the closing summary. Sourced by the tests in tests/host and tests/ui.
package require tcltest 2.2
namespace import ::tcltest::test ::tcltest::testConstraint ::tcltest::makeDirectory

namespace eval testlib {
    # Programs are found beside the test executable, at the top of the build folder.
    variable bindir [file dirname [file normalize [info nameofexecutable]]]
    variable servers [dict create]      ;# port -> pipe of a running pelaro-testserver
    variable seconds 10                 ;# how long a server may take to report its port
    variable files 0
    variable held {}                    ;# the sockets behind refused_port's ports
}

# The path of a program of the build folder: pelaro, pelaro-test, pelaro-testserver,
# parlo-mkcat. An environment variable PELARO_PROGRAM_<NAME> (dashes as "_") overrides it.
proc program {name} {
    set key PELARO_PROGRAM_[string map {- _} [string toupper $name]]
    if {[info exists ::env($key)]} {
        return $::env($key)
    }
    return [file join $::testlib::bindir $name]
}

# Writes `content` to `path` byte for byte (made with its folders) and returns the path.
# Text in Tcl's strings is written as UTF-8.
proc write_file {path content} {
    file mkdir [file dirname $path]
    set f [open $path wb]
    puts -nonewline $f [encoding convertto utf-8 $content]
    close $f
    return $path
}

# The content of a file as bytes.
proc read_file {path} {
    set f [open $path rb]
    set content [read $f]
    close $f
    return $content
}

# A fresh file name in the working directory, for routes files, scripts and logs.
proc temp_file {{suffix .txt}} {
    incr ::testlib::files
    return [file join [pwd] tmp-[pid]-$::testlib::files$suffix]
}

# Starts pelaro-testserver with its options (--routes FILE, --root DIR, --log FILE) and
# returns its port; `server_stop` ends it. Fails when no port arrives within the time bound.
proc server_start {args} {
    set pipe [open [list | [program pelaro-testserver] {*}$args 2>@ stderr] r+]
    fconfigure $pipe -blocking 0 -buffering line
    set token ::testlib::port_[pid]_[incr ::testlib::files]
    set $token ""
    fileevent $pipe readable [list apply {{pipe token} {
        if {[gets $pipe line] >= 0 || [eof $pipe]} {
            set $token [expr {[eof $pipe] ? "eof" : $line}]
        }
    }} $pipe $token]
    set timer [after [expr {$::testlib::seconds * 1000}] [list set $token timeout]]
    vwait $token
    after cancel $timer
    fileevent $pipe readable {}
    set port [set $token]
    unset $token
    if {![string is integer -strict $port]} {
        catch {close $pipe}
        error "pelaro-testserver did not start ($port)"
    }
    dict set ::testlib::servers $port $pipe
    return $port
}

# Starts a server with the routes given as text (the routes file format) and returns its port.
proc server_routes {routes args} {
    return [server_start --routes [write_file [temp_file .routes] $routes] {*}$args]
}

# Stops the server on `port`: its standard input reaches end of file and it exits.
proc server_stop {port} {
    set pipe [dict get $::testlib::servers $port]
    dict unset ::testlib::servers $port
    fconfigure $pipe -blocking 1
    close $pipe
}

# A port of 127.0.0.1 that refuses connections for the rest of the test file: the local port of
# a connection of our own (to a listener of our own), where nothing listens. While that
# connection is open no other program can take the port, as one could take the port of a
# server that has stopped.
proc refused_port {} {
    set listener [socket -server {apply {{chan args} {lappend ::testlib::held $chan}}} \
                      -myaddr 127.0.0.1 0]
    set client [socket 127.0.0.1 [lindex [fconfigure $listener -sockname] 2]]
    lappend ::testlib::held $listener $client
    return [lindex [fconfigure $client -sockname] 2]
}

# Runs a program with a time bound and returns {status stdout stderr}; status is the exit
# status (124 when the bound ran out), stdout loses one final newline as with exec;
# both are read as UTF-8. Options before the command: -seconds N, -dir DIR,
# -env {NAME VALUE ...} (an empty VALUE removes the variable), -stdin TEXT.
proc run_program {args} {
    set opts [dict create -seconds 30 -dir [pwd] -env {} -stdin ""]
    while {[string match -* [lindex $args 0]]} {
        dict set opts [lindex $args 0] [lindex $args 1]
        set args [lrange $args 2 end]
    }
    set outfile [temp_file .out]
    set errfile [temp_file .err]
    set saved [dict create]
    foreach {name value} [dict get $opts -env] {
        if {[info exists ::env($name)]} { dict set saved $name $::env($name) }
        if {$value eq ""} { unset -nocomplain ::env($name) } else { set ::env($name) $value }
    }
    set here [pwd]
    cd [dict get $opts -dir]
    set code [catch {
        exec timeout -k 5 [dict get $opts -seconds] {*}$args \
            << [dict get $opts -stdin] > $outfile 2> $errfile
    } msg info]
    cd $here
    foreach {name value} [dict get $opts -env] {
        if {[dict exists $saved $name]} {
            set ::env($name) [dict get $saved $name]
        } else {
            unset -nocomplain ::env($name)
        }
    }
    set status 0
    if {$code} {
        lassign [dict get $info -errorcode] kind pid child
        if {$kind ne "CHILDSTATUS"} {
            file delete $outfile $errfile
            return -options $info $msg
        }
        set status $child
    }
    set out [encoding convertfrom utf-8 [read_file $outfile]]
    set err [encoding convertfrom utf-8 [read_file $errfile]]
    file delete $outfile $errfile
    if {[string index $out end] eq "\n"} {
        set out [string range $out 0 end-1]    ;# as exec gives it
    }
    return [list $status $out $err]
}

# Runs a Tcl script in a new pelaro-test process: `run_script ?options? SCRIPT ?BROWSER ARGS?`
# with run_program's options and -ui (the interface script first). Returns what run_program
# returns.
proc run_script {args} {
    set opts {}
    set ui {}
    while {[string match -* [lindex $args 0]]} {
        if {[lindex $args 0] eq "-ui"} {
            set ui --ui
            set args [lrange $args 1 end]
            continue
        }
        lappend opts {*}[lrange $args 0 1]
        set args [lrange $args 2 end]
    }
    set file [write_file [temp_file .tcl] [lindex $args 0]]
    try {
        return [run_program {*}$opts [program pelaro-test] {*}$ui $file {*}[lrange $args 1 end]]
    } finally {
        file delete $file
    }
}

# Ends a test file: stops the servers left running, prints tcltest's totals and the line
# "N passed, N failed", and exits with 1 when a test failed (0 otherwise).
proc done {} {
    dict for {port pipe} $::testlib::servers {
        catch {server_stop $port}
    }
    foreach chan $::testlib::held {
        catch {close $chan}
    }
    set passed $::tcltest::numTests(Passed)
    set failed $::tcltest::numTests(Failed)
    # tcltest exits (with 0) from cleanupTests whenever Tk is loaded, unless it believes it is
    # interactive: the status below is ours to give.
    foreach f [glob -nocomplain [file join [pwd] tmp-[pid]-*]] {
        file delete -force $f
    }
    testConstraint interactive 1
    ::tcltest::cleanupTests
    puts "$passed passed, $failed failed"
    flush stdout
    exit [expr {$failed > 0 || $passed == 0}]
}
