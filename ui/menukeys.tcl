# menukeys.tcl: the menu bar from the keyboard: Alt and an underlined letter, and F10.

# Alt and a letter take the menu bar's first entry whose underlined letter it is, in any case,
# F10 its first entry, as Tk's own keyboard traversal does, but on the bar that is shown. Tk's
# traversal (bound on "all") looks for the bar among the main window's children and takes .m,
# which is never mapped: the bar on the screen is the clone of .m that Tk made for the window,
# and the global grab of the unmapped .m fails ("grab failed: window not viewable"). The
# binding on the main window runs before the one on "all" and ends the event there, unless Tk
# lacks what the traversal uses (menu_traversal_ready): then the key goes on to Tk's own.
# Returns whether the key was taken.
proc menu_traverse {char} {
    if {![menu_traversal_ready]} {
        return 0
    }
    set bar ""
    foreach w [winfo children .] {
        if {[winfo class $w] eq "Menu" && [$w cget -type] eq "menubar" && [winfo viewable $w]} {
            set bar $w
            break
        }
    }
    if {$bar eq "" || ($char ne "" && [menu_mnemonic_entry $bar $char] eq "")} {
        return 1
    }
    tk_menuSetFocus $bar
    set ::tk::Priv(window) $bar
    tk::SaveGrabInfo $bar
    # Another application's grab makes a global one fail; a grab of the application's own
    # still takes its pointer events.
    if {[catch {grab -global $bar}]} {
        catch {grab $bar}
    }
    if {$char eq ""} {
        tk::MenuFirstEntry $bar
    } else {
        tk::TraverseWithinMenu $bar $char
    }
    return 1
}

# Whether Tk has the procedures and the record of its menu code (menu.tcl) that menu_traverse
# uses: they are Tk's own private ones, which another release of Tk may not have.
proc menu_traversal_ready {} {
    foreach name {::tk_menuSetFocus ::tk::SaveGrabInfo ::tk::MenuFirstEntry
                  ::tk::TraverseWithinMenu} {
        if {[namespace which -command $name] eq ""} {
            return 0
        }
    }
    return [array exists ::tk::Priv]
}

# The index of the first entry of a menu whose underlined character is `char`, letter case
# aside; "" for none.
proc menu_mnemonic_entry {m char} {
    set char [string tolower $char]
    set last [$m index last]
    if {$last eq "none"} {
        return ""
    }
    for {set i 0} {$i <= $last} {incr i} {
        if {[$m type $i] in {cascade command checkbutton radiobutton}
                && [string tolower [string index [$m entrycget $i -label] \
                                        [$m entrycget $i -underline]]] eq $char} {
            return $i
        }
    }
    return ""
}
bind . <Alt-Key> {if {[menu_traverse %A]} break}
bind . <F10> {if {[menu_traverse ""]} break}
