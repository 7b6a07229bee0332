# bench/memory_page.tcl: one page's memory in the browser, for memory_bench.tcl. Loads the page
# through move_to_url and prints one line: the RSS in bytes when the about: page is drawn, when
# the body has arrived (html_render starts), when the page is drawn (html_render ends), after
# refresh, once the page is on the screen and the idle work done (the link index), and the
# peak; then the link map's entries, the bytes of its hrefs and the number of canvas items
# drawn. Writes the drawn items to ITEMS-FILE for the floor.
# Run by pelaro-test with the interface script: memory_page.tcl URL ITEMS-FILE, with
# PELARO_BENCH_ARGS holding the two.
source [file join [file dirname [file normalize [info script]]] benchlib.tcl]
lassign $env(PELARO_BENCH_ARGS) url items_file

set marks [list [rss]]
rename html_render page_html_render
proc html_render {args} {
    lappend ::marks [rss]
    page_html_render {*}$args
    lappend ::marks [rss]
}
rename refresh page_refresh
proc refresh {} {
    page_refresh
    lappend ::marks [rss]
}
set address $url
move_to_url
update
lappend marks [rss] [rss VmHWM]
puts [list {*}$marks [llength $links] [string length [join $links ""]] \
          [llength [.frame.browser find withtag rendered]]]
write_items $items_file
exit 0
