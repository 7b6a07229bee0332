# window.tcl: the main window, one procedure for each step of its building, which the spine
# (pelaro.tcl) takes in order: the title and size, the address bar with the page canvas, the
# menu bar, the icon, the menu bar's entries, the File menu, and the page's frame with its
# scrollbars and the status line. The dialogs are in dialogs.tcl.

proc window_title_and_size {} {
    wm title . "Pelaro"
    wm geometry . 500x500
}

# The address bar, and the frame that holds the page canvas (placed by window_page_frame).
proc window_address_bar {} {
    frame .addressbar
    pack .addressbar -side top -fill x
    label .addressbar.label -text "URL: "
    pack .addressbar.label -side left
    entry .addressbar.url -textvariable address
    pack .addressbar.url -fill both -expand true -side left
    button .addressbar.jump -text [get_message Jump Jump] -command move_to_url
    pack .addressbar.jump -side right
    frame .frame
    canvas .frame.browser -background white
}

proc window_menu_bar {} {
    menu .m -type menubar
}

proc window_icon {} {
    image create photo logo -file ./pelaro.gif
    wm iconphoto . logo
}

proc window_menu_bar_entries {} {
    . configure -menu .m
    .m add cascade -label [get_message File File] -underline 0 -menu .m.m1
    .m add command -label [get_message About About] -underline 0 -command about_dialog
}

proc window_file_menu {} {
    menu .m.m1 -tearoff no
    .m.m1 add command -label [get_message Open Open] -underline 0 -command open_dialog
    .m.m1 add separator
    .m.m1 add command -label [get_message Quit Quit] -underline 0 -command {exit 0}
}

# The scrollbars and the status line around the page canvas, which takes all the room left.
proc window_page_frame {} {
    global message PELARO_VERSION
    scrollbar .frame.scrolly -command {.frame.browser yview}
    scrollbar .frame.scrollx -command {.frame.browser xview} -orient horizontal
    set message "Welcome to Pelaro Version $PELARO_VERSION"
    label .frame.message -textvariable message -anchor w
    grid .frame.browser -row 0 -column 0 -sticky news
    grid .frame.scrolly -row 0 -column 1 -sticky news
    grid .frame.scrollx -row 1 -column 0 -sticky news
    grid .frame.message -row 2 -column 0 -sticky news
    pack .frame -fill both -expand true
    grid rowconfigure .frame 0 -weight 1
    grid columnconfigure .frame 0 -weight 1
}
