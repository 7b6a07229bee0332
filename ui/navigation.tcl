# navigation.tcl: going to a page: move_to_url loads the address bar's address in place of the
# current page, change_url follows a redirect into the address bar, refresh fits the canvas's
# scrolling to what was drawn; and Ctrl+L takes the keyboard to the address bar.

# A redirect has been followed: the address bar shows where it led, keeping an explicit port,
# so that links on the new page resolve against the server that actually answered.
proc change_url {} {
    global address protocol hostname path port
    set address "$protocol://$hostname"
    if {[info exists port] && $port ne ""} {
        append address ":$port"
    }
    append address $path
}

# What a new page resets beyond the canvas: each job that keeps something of the page registers
# a procedure of its own here (on_new_page), and move_to_url calls them, in the order they were
# registered, once the page is deleted.
set new_page_resets {}

proc on_new_page {reset} {
    global new_page_resets
    lappend new_page_resets $reset
}

# Loads the address in the address bar in place of the current page. The previous page and all
# that the jobs keep of it go first, so that a load that fails leaves nothing of it behind. The
# page's bounds count the load's time from its start, fetch included (html_render).
proc move_to_url {} {
    global message PELARO_VERSION new_page_resets
    set started [clock milliseconds]
    .frame.browser delete rendered
    foreach reset $new_page_resets {
        $reset
    }
    set url [.addressbar.url get]
    set message "[get_message Loading Loading] [cut_text $url]"
    window_title "Pelaro - $url"
    if {$url eq "about:"} {
        set page [get_message about_html_start \
                      "<html><head></head><body><h1>about:</h1><hr>Pelaro Version "]
        append page $PELARO_VERSION [get_message about_html_end \
            "<br>Copyright (C) 2026 the Pelaro developers</body></html>"]
        set_internal data $page
        set_internal type "text/html"
        html_render $started
        set message [get_message Loaded Loaded]
    } else {
        set status [Nubo_Create $url]
        if {$status eq "0"} {
            Nubo_Set_Method "GET"
            Nubo_Set_Path [Nubo_Parsed_Path]
            Nubo_Send_Request
            # Nubo_Send_Request sets content_type in this procedure's own frame.
            if {$content_type eq "text/html"} {
                html_render $started
                set message [get_message Loaded Loaded]
            }
        }
    }
    refresh
    set ::load_end [server_time]
}

# Fits the canvas's scrolling to what is drawn; the view is not reset. The box of everything
# drawn is kept for the pointer bindings, and the link map is indexed for them: the box walks
# every item and the index every link, which no pointer event can afford. The index is made
# once the page is on the screen (idle handlers run in the order they were asked for, after the
# canvas's redraw), or by the first lookup that comes before that.
proc refresh {} {
    global page_box links_indexed
    set page_box [.frame.browser bbox all]
    .frame.browser configure -scrollregion $page_box \
        -yscrollcommand {.frame.scrolly set} -xscrollcommand {.frame.scrollx set}
    set links_indexed 0
    after cancel index_stale_links
    after idle index_stale_links
}

# Ctrl+L: to the address bar, its text selected, ready to be typed over.
proc address_bar_focus {} {
    focus .addressbar.url
    .addressbar.url selection range 0 end
    .addressbar.url icursor end
}
bind_control_key l address_bar_focus
