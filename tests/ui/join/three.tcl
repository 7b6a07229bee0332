# three.tcl: a part with the procedures of its own.
proc third {} {
    set text {[brackets] and \backslashes; kept}
}
