# bench/memory_bench.tcl: the browser's peak RSS per MiB of HTML over the corpus, and where it
# goes (the body, the drawing: canvas items, fonts and the link map, and refresh's index),
# beside the floor: a bare wish drawing the same items with the same fonts (memory_floor.tcl).
# Each page is loaded by a new browser process (memory_page.tcl), so that each peak is its own.
# Usage: tclsh memory_bench.tcl PELARO-TEST, from the build folder, under a virtual display,
# with PELARO_CORPUS and PELARO_TESTSERVER set; PELARO_PAGES (a glob pattern) picks pages.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set pelaro_test [lindex $argv 0]
set pattern [expr {[info exists env(PELARO_PAGES)] ? $env(PELARO_PAGES) : "*.html"}]
set items_file [file join [pwd] memory-bench-items-[pid].txt]
lassign [bench_server $env(PELARO_CORPUS)] server port

proc mib {bytes} {
    return [expr {$bytes / 1048576.0}]
}

puts [format "%-24s %6s %7s %7s %7s %7s %7s %7s %7s %7s %6s" page html_MiB peak/MiB body \
          drawing items fonts links index floor/MiB ratio]
puts [format "%-24s %6s %7s %7s %7s %7s %7s %7s %7s %7s %6s" "" "" "" MiB MiB MiB MiB MiB MiB \
          "" ""]
foreach file [lsort [glob -directory $env(PELARO_CORPUS) $pattern]] {
    set page [file tail $file]
    set html [mib [file size $file]]
    set env(PELARO_BENCH_ARGS) [list http://127.0.0.1:$port/$page $items_file]
    set line [lindex [split [exec $pelaro_test --ui [file join $here memory_page.tcl] about:] \
                          \n] end]
    lassign $line r0 r1 r2 r3 r4 peak nlinks href_bytes
    lassign [exec wish [file join $here memory_floor.tcl] $items_file] f0 f1 f2 f3 fpeak
    set items [expr {$f3 - $f2}]
    set fonts [expr {$f1 - $f0}]
    set drawing [expr {$r2 - $r1}]
    set per_mib [expr {[mib [expr {$peak - $r0}]] / $html}]
    set floor_per_mib [expr {[mib [expr {$items + $fonts}]] / $html}]
    puts [format "%-24s %6.2f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %6.2f" $page $html \
              $per_mib [mib [expr {$r1 - $r0}]] [mib $drawing] [mib $items] [mib $fonts] \
              [mib [expr {$drawing - $items}]] [mib [expr {$r4 - $r2}]] \
              $floor_per_mib [expr {$per_mib / $floor_per_mib}]]
}
puts "peak/MiB: the browser's peak RSS over its RSS with about: drawn, per MiB of HTML; body: on\
      arrival; drawing: during html_render; items and fonts: in the bare wish (the browser has\
      most of its fonts open already for about:); links: the drawing's rest (the link map's\
      lists and what the walk leaves); index: refresh and the idle work after it (the link\
      index); floor/MiB: the bare wish's items and fonts per MiB of HTML"
file delete $items_file
close $server
