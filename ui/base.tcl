# base.tcl: what every job of the interface uses: cutting long texts at whole characters, the
# main window's title, and the main window's keys with Control in both letter cases.

# The index of the last character to keep so that a text cut after it keeps whole characters:
# `end`, or the one after it when `end` is the first half of a character beyond U+FFFF (a pair
# of surrogates in Tcl's strings).
proc whole_end {text end} {
    if {$end + 1 < [string length $text]} {
        scan [string index $text $end] %c code
        if {$code >= 0xD800 && $code <= 0xDBFF} {
            incr end
        }
    }
    return $end
}

# Sets the main window's title, cut to 4096 characters with "…" in place of the rest: X and
# Tk take a title of that length, while a title of megabytes (a page's, or an address) can end
# the program with an X error.
proc window_title {text} {
    wm title . [cut_text $text]
}

# `text`, or its first 4095 whole characters and "…" when it is longer than 4096.
proc cut_text {text} {
    if {[string length $text] <= 4096} {
        return $text
    }
    set end [whole_end $text 4094]
    if {$end > 4094} {
        set end 4093        ;# a pair of surrogates would end past the cut: it goes whole
    }
    return "[string range $text 0 $end]\u2026"
}

# Binds Control and a letter on the main window (or on the window or tag `on`), in either case
# (Caps Lock or Shift held).
proc bind_control_key {letter script {on .}} {
    foreach key [list [string tolower $letter] [string toupper $letter]] {
        bind $on <Control-Key-$key> $script
    }
}
