# dialogs.tcl: the About dialog (About on the menu bar) and the Open dialog (File, Open), and the
# keyboard focus after any dialog.

# Closes a dialog (withdrawn first with "withdraw", else destroyed at once), the keyboard focus
# going back where it was in the main window. Without a window manager the X server would give
# the focus of a dialog that goes to the root window, where keys reach the browser only once the
# pointer has crossed into its window again, and `focus` in the main window afterwards only notes
# a widget for later. So the main window takes the focus while the dialog still has it; a focus
# in another application stays there. Tk's own dialogs give the focus back the same way.
proc dialog_close {w {how destroy}} {
    if {![winfo exists $w]} {
        return
    }
    focus [focus -lastfor .]
    if {$how eq "withdraw"} {
        wm withdraw $w
    }
    destroy $w
}

# The About dialog; asking for it while it is shown does nothing.
proc about_dialog {} {
    global PELARO_VERSION
    if {[winfo exists .infodlg]} {
        return
    }
    toplevel .infodlg
    wm title .infodlg [get_message About About]
    frame .infodlg.f1
    pack .infodlg.f1 -fill both -expand true -padx 5 -pady 5
    button .infodlg.f1.logo -image logo \
        -command {set address http://www.example.org/pelaro; move_to_url}
    pack .infodlg.f1.logo -side left
    frame .infodlg.f1.f2
    pack .infodlg.f1.f2 -fill both -expand true
    button .infodlg.f1.f2.button -text "OK" -command {dialog_close .infodlg}
    pack .infodlg.f1.f2.button -side bottom
    set lines [list \
        "[get_message Version {Pelaro Version}] $PELARO_VERSION" \
        [get_message Email "Written by the Pelaro developers <pelaro@example.org>"] \
        "" \
        [get_message Copyright "Copyright (C) 2026 the Pelaro developers"] \
        "" \
        [get_message License "Pelaro is free software under the MIT License."]]
    label .infodlg.f1.f2.text -justify left -text [join $lines "\n"]
    pack .infodlg.f1.f2.text -side right -anchor n
    # Escape or Return anywhere in the dialog closes it, as OK and the window manager do.
    bind .infodlg <Escape> {dialog_close .infodlg}
    bind .infodlg <Return> {dialog_close .infodlg}
    wm protocol .infodlg WM_DELETE_WINDOW {dialog_close .infodlg}
    focus .infodlg.f1.f2.button
}

# The Open dialog, built anew each time. It waits without a grab, so the main window stays
# usable meanwhile; Jump, Return and the window manager's close all load the entry's text.
proc open_dialog {} {
    global flag address
    if {[winfo exists .dlg]} {
        return
    }
    toplevel .dlg
    wm title .dlg [get_message Open Open]
    frame .dlg.f1
    pack .dlg.f1 -fill x -expand true -side top
    label .dlg.f1.label -text "URL: "
    pack .dlg.f1.label -side left
    entry .dlg.f1.text
    pack .dlg.f1.text -fill both -expand true -side right
    frame .dlg.f2
    pack .dlg.f2
    button .dlg.f2.button -text [get_message Jump Jump] -command {set flag 1}
    button .dlg.f2.button2 -text [get_message Cancel Cancel] -command {set flag 2}
    pack .dlg.f2.button .dlg.f2.button2 -side left -fill both -expand true -padx 5
    wm protocol .dlg WM_DELETE_WINDOW {set flag 1}
    bind .dlg.f1.text <Return> {set flag 1}
    bind .dlg <Escape> {set flag 2}
    focus .dlg.f1.text
    # Destroyed by anything else (the main window closing with it), the dialog cancels, so
    # that the wait below cannot outlive it.
    bind .dlg <Destroy> {if {"%W" eq ".dlg"} {set flag 2}}
    tkwait variable flag
    if {[catch {winfo exists .dlg} shown] || !$shown} {
        return
    }
    set choice $flag
    if {$choice == 1} {
        set address [.dlg.f1.text get]
    }
    bind .dlg <Destroy> {}
    dialog_close .dlg withdraw
    if {$choice == 1} {
        move_to_url
    }
}
