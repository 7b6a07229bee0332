# tests/ui/uilib.tcl: helpers of the interface tests, on top of the host's testlib: loading a
# page the way the address bar does, reading back what the canvas holds, font sizes,
# capturing what the script writes on standard output, the Open dialog run from a script,
# and finding a browser started on the display.
source [file join $env(PELARO_UI_TESTS) .. host testlib.tcl]

# -match list: the results are equal as lists, so that a long expected list may span lines.
::tcltest::customMatch list [list apply {{want got} {expr {[list {*}$want] eq [list {*}$got]}}}]

# Pages are served from a folder of the test's working directory, plus the routes given.
proc serve {pages {routes ""}} {
    set root [file join [pwd] tmp-[pid]-pages]
    file delete -force $root
    dict for {name html} $pages {
        write_file [file join $root $name] $html
    }
    if {$routes eq ""} {
        return [server_start --root $root]
    }
    return [server_routes $routes --root $root]
}

proc url {port path} {
    return http://127.0.0.1:$port/$path
}

# Loads an address as Return in the address bar does.
proc load_page {address} {
    set ::address $address
    move_to_url
}

# The page's items in drawing order: {text TEXT X Y SIZE FILL} or {line X1 Y1 X2 Y2 FILL},
# with whole-number coordinates and the font as its point size (the family is checked apart).
proc drawn {} {
    set c .frame.browser
    set items {}
    foreach id [$c find withtag rendered] {
        set xy [lmap v [$c coords $id] {expr {round($v)}}]
        set fill [$c itemcget $id -fill]
        if {[$c type $id] eq "text"} {
            set size [font configure [$c itemcget $id -font] -size]
            lappend items [list text [$c itemcget $id -text] {*}$xy $size $fill]
        } else {
            lappend items [list line {*}$xy $fill]
        }
    }
    return $items
}

# The texts of the drawn page, in drawing order.
proc drawn_texts {} {
    set c .frame.browser
    return [lmap id [$c find withtag rendered] {
        if {[$c type $id] ne "text"} continue
        $c itemcget $id -text
    }]
}

# The linespaces of Times at the sizes given, added up, and a width in Times at a size, from
# fonts of the test's own.
proc L {args} {
    set sum 0
    foreach size $args {
        incr sum [font metrics [list Times $size] -linespace]
    }
    return $sum
}
proc W {size text} {
    return [font measure [list Times $size] $text]
}

proc link_map {} {
    return [list $::linkx $::linky $::linkw $::linkh $::links]
}

# Evaluates a script and returns what it wrote on standard output meanwhile.
namespace eval capture {
    variable text ""
    proc handler {op chan args} {
        variable text
        switch -- $op {
            initialize {return {initialize finalize write flush}}
            write {
                append text [lindex $args 0]
                return ""
            }
            default {return ""}
        }
    }
}
proc stdout_of {script} {
    set ::capture::text ""
    chan push stdout ::capture::handler
    try {
        uplevel 1 $script
    } finally {
        chan pop stdout
    }
    return $::capture::text
}

# Background errors (from bindings) are collected here instead of being shown in a dialog.
set bgerrors {}
interp bgerror {} [list apply {{message options} {lappend ::bgerrors $message}}]

# A click or a motion at window coordinates of the page canvas, as the pointer makes them.
proc click {x y} {
    event generate .frame.browser <Button-1> -x $x -y $y
    update idletasks
}
proc motion {x y} {
    event generate .frame.browser <Motion> -x $x -y $y
}

# Opens the Open dialog through its menu entry and runs `script` once the dialog is up; returns
# when the dialog's command has returned. A guard ends a dialog that the script left waiting.
proc with_open_dialog {script} {
    after idle [list after 0 $script]
    set guard [after 5000 {set ::guard_fired 1; set ::flag 2}]
    set ::guard_fired 0
    try {
        .m.m1 invoke [.m.m1 index Open]
    } finally {
        after cancel $guard
    }
    if {$::guard_fired} {
        error "the Open dialog was still waiting"
    }
}

# The copy of the logo that a child process needs in its own working directory.
proc logo_dir {name} {
    set dir [file join [pwd] tmp-[pid]-$name]
    file delete -force $dir
    file mkdir $dir
    file copy [file join $::env(PELARO_UI_TESTS) .. .. ui pelaro.gif] $dir
    return $dir
}

# The browser that a test started, found among the display's Tk applications by its process:
# the application whose `pid` is a process running `exe` that descends from `root` (the pid of
# the pipeline the test opened). Other applications on the display (run-demo's display probe,
# the test's own interpreter) are passed over, and one that dies while asked is skipped.
proc parent_of {pid} {
    set stat [read_file /proc/$pid/stat]
    # the fourth field, after the command name in parentheses (which may hold blanks)
    return [lindex [string range $stat [string last ) $stat]+2 end] 1]
}
proc descends_from {pid root} {
    for {set i 0} {$i < 64 && $pid > 1} {incr i} {
        if {$pid == $root} {
            return 1
        }
        if {[catch {parent_of $pid} pid]} {
            return 0
        }
    }
    return 0
}
proc wait_for_app {root exe seconds} {
    set exe [file normalize $exe]
    set end [expr {[clock milliseconds] + 1000 * $seconds}]
    while {[clock milliseconds] < $end} {
        foreach app [winfo interps] {
            if {[catch {send $app pid} pid] || ![string is integer -strict $pid]} {
                continue
            }
            if {![catch {file readlink /proc/$pid/exe} path] && $path eq $exe
                && [descends_from $pid $root]} {
                return $app
            }
        }
        after 50
    }
    error "no Tk application of $exe started by $root on the display"
}

# Every text that passes through the catalog, read where the interface shows it, as a dict from
# key to texts. The child writes it as its last line.
set texts_script {
    proc labels {m} {
        set got {}
        for {set i 0} {$i <= [$m index end]} {incr i} {
            if {[$m type $i] in {command cascade}} {
                lappend got [$m entrycget $i -label]
            }
        }
        return $got
    }
    lassign [labels .m] file about
    lassign [labels .m.m1] open quit
    after idle {
        set ::dialog [list [wm title .dlg] [.dlg.f2.button cget -text] [.dlg.f2.button2 cget -text]]
        set ::flag 2
    }
    open_dialog
    lassign $dialog open_title jump2 cancel
    about_dialog
    lassign [split [.infodlg.f1.f2.text cget -text] \n] version email - copyright - license
    set page [lmap id [.frame.browser find withtag rendered] {.frame.browser itemcget $id -text}]
    set loaded $message
    set address notaurl
    catch move_to_url
    set loading [string range $message 0 end-[string length " notaurl"]]
    set load_limit_ms 0
    set address about:
    move_to_url
    set not_drawn [.frame.browser itemcget [lindex [.frame.browser find withtag rendered] end] -text]
    puts [list Jump [list [.addressbar.jump cget -text] $jump2] File $file \
              About [list $about [wm title .infodlg]] Version $version Email $email \
              Copyright $copyright License $license Open [list $open $open_title] \
              Cancel $cancel Quit $quit Loading $loading Loaded $loaded Not_drawn $not_drawn \
              about: $page]
    exit 0
}

# Runs the child in `dir` and returns its texts, or its failure.
proc texts {dir} {
    lassign [run_script -ui -dir $dir $::texts_script about:] status out err
    if {$status != 0 || $err ne ""} {
        return "status $status, stderr: $err"
    }
    return [lindex [split [string trimright $out \n] \n] end]
}

set defaults {
    Jump {Jump Jump} File File About {About About} Version {Pelaro Version 0.5A}
    Email {Written by the Pelaro developers <pelaro@example.org>}
    Copyright {Copyright (C) 2026 the Pelaro developers}
    License {Pelaro is free software under the MIT License.}
    Open {Open Open} Cancel Cancel Quit Quit Loading Loading Loaded Loaded
    Not_drawn {The rest of the page was not drawn.}
    about: {about: {Pelaro Version 0.5A} {Copyright (C) 2026 the Pelaro developers}}
}

update
