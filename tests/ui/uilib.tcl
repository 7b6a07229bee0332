# tests/ui/uilib.tcl: helpers of the interface tests, on top of the host's testlib: loading a
# page the way the address bar does, reading back what the canvas holds, font sizes, and
# capturing what the script writes on standard output.
source [file join $env(PELARO_UI_TESTS) .. host testlib.tcl]

# Pages are served from a folder of the test's working directory, plus the routes given.
proc serve {pages {routes ""}} {
    set root [file join [pwd] pages-[pid]]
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
proc load {address} {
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

# The copy of the logo that a child process needs in its own working directory.
proc logo_dir {name} {
    set dir [file join [pwd] $name-[pid]]
    file delete -force $dir
    file mkdir $dir
    file copy [file join $::env(PELARO_UI_TESTS) .. .. ui pelaro.gif] $dir
    return $dir
}

update
