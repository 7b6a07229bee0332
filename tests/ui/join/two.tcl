# two.tcl: a part without a final newline; its procedure is defined in one.tcl already.
    proc indented_is_not_top_level {} {}
proc other {} {}
proc shared {args} {}