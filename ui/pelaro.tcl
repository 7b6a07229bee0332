# pelaro.tcl: the interface's spine: its top-level steps, in order. The host evaluates the
# interface once at start-up, as one script: the files of the jobs first (ui/CMakeLists.txt
# lists them), which define procedures and bind tags and keys, then this file, whose last
# step loads the start address; from then on Tk events drive everything.
#
# The jobs: base.tcl (shared helpers), window.tcl (the main window), dialogs.tcl (About, Open),
# menukeys.tcl (the menu bar from the keyboard), navigation.tcl (move_to_url, change_url,
# refresh), render.tcl (html_render), pointer.tcl (the link map, the pointer over the page),
# scroll.tcl (wheel and keys), pagetext.tcl (the page's text and its marks), find.tcl,
# selection.tcl, linkfocus.tcl (the links from the keyboard).

encoding system utf-8

window_title_and_size

Nubo_Library_Init

window_address_bar

window_menu_bar

window_icon

# change_url is in navigation.tcl.
window_menu_bar_entries

link_map_reset

window_file_menu

# html_render is in render.tcl, move_to_url and refresh in navigation.tcl.
bind .addressbar.url <Return> move_to_url

window_page_frame

# The page canvas's bindings: each job binds a tag of its own, given to the canvas here in the
# order the bindings run. The selection's (selection.tcl) judges a press on the page it was made
# on, before a click on a link loads the next one, and breaks no pointer event; the link
# focus's keys (linkfocus.tcl) come before Tk's traversal, which they may end; then the link
# map's pointer bindings (pointer.tcl), the wheel and the click that takes the keyboard focus
# (scroll.tcl), and Tk's own.
bindtags .frame.browser {page_select page_link_focus page_pointer page_wheel .frame.browser
                         page_focus Canvas . all}
# The page canvas leaves its pointer events to its bindings: Tk's own search for the item under
# the pointer (for item bindings and the `current` tag, neither of which the page uses) would
# visit every item of the page on every motion, press and release, and again at each redraw.
canvas_no_pick .frame.browser
# The page takes its place in the focus order, after the Jump button (linkfocus.tcl), and
# serves its selection (selection.tcl).
.frame.browser configure -takefocus 1
select_serve

# The first load, before the window is first shown.
move_to_url
refresh
