# one.tcl: a part that defines two procedures, the second of them again in two.tcl.
proc only_here {} {
    return "one; two"
}
proc shared {} {}
