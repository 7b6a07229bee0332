# bench/memory_bench.tcl: the browser's peak RSS, per MiB of HTML and per drawn item, over the
# corpus and over generated pages that reach the item budget, and where it goes (the body, the
# drawing: canvas items, fonts and the link map, and refresh's index), beside the floor: a bare
# wish drawing the same items with the same fonts (memory_floor.tcl). Each page is loaded by a
# new browser process (memory_page.tcl), so that each peak is its own. The browser keeps every
# page under 1.5 GiB of peak RSS; the last line says whether it did here.
# Generated pages: a million links, ten to a line; 64 MiB of <a href=x>L</a> (4.4 million links,
# just under the body's cap); and half a million such links in windows-1252 followed by a run of
# 0x80 bytes to the cap, which decode to three bytes each: the largest page found, the budget
# drawn and a long run in the body, its decoded copy and the tokenizer's buffer.
# Usage: tclsh memory_bench.tcl PELARO-TEST, from the build folder, under a virtual display,
# with PELARO_CORPUS and PELARO_TESTSERVER set; PELARO_PAGES (a glob pattern) picks pages.
set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set pelaro_test [lindex $argv 0]
set pattern [expr {[info exists env(PELARO_PAGES)] ? $env(PELARO_PAGES) : "*.html"}]
set items_file [file join [pwd] memory-bench-items-[pid].txt]
set bound_mib 1536

# The pages are served from a folder of the benchmark's: the corpus copied, and the generated
# pages written there.
set root [file join [pwd] memory-bench-[pid]]
file mkdir $root
foreach file [glob -directory $env(PELARO_CORPUS) *.html] {
    file copy $file $root
}
proc write_page {name parts} {
    set f [open [file join $::root $name] wb]
    foreach part $parts {
        puts -nonewline $f $part
    }
    close $f
}
set f [open [file join $root links-1m.html] w]
puts $f "<html><head><title>links</title></head><body><p>"
for {set i 0} {$i < 1000000} {incr i} {
    puts -nonewline $f "<a href=\"l/$i.html\">link $i</a>"
    if {$i % 10 == 9} {
        puts $f <br>
    }
}
puts $f "</body></html>"
close $f
set cap [expr {64 << 20}]
write_page tiny-links.html [list [string repeat {<a href=x>L</a>} [expr {$cap / 15}]]]
set links [string repeat "<a href=x>\x80</a>" 500000]
write_page links-then-run.html \
    [list $links <p> [string repeat \x80 [expr {$cap - [string length $links] - 3}]]]
unset links
set bytes ""
for {set b 0x80} {$b <= 0xFF} {incr b} {
    append bytes [binary format c $b]
}
write_page run-x-user-defined.html [list {<meta charset="x-user-defined">} \
    [string repeat $bytes [expr {(63 << 20) / 128}]]]
unset bytes
lassign [bench_server $root] server port

proc mib {bytes} {
    return [expr {$bytes / 1048576.0}]
}

set format "%-24s %6s %8s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %6s"
puts [format $format page html_MiB drawn peak peak/MiB B/item body drawing items fonts links \
          index floor/MiB ratio]
puts [format $format "" "" items MiB "" "" MiB MiB MiB MiB MiB MiB "" ""]
set largest {0 none}
foreach file [lsort [glob -directory $root $pattern]] {
    set page [file tail $file]
    set html [mib [file size $file]]
    set env(PELARO_BENCH_ARGS) [list http://127.0.0.1:$port/$page $items_file]
    set line [lindex [split [exec $pelaro_test --ui [file join $here memory_page.tcl] about:] \
                          \n] end]
    lassign $line r0 r1 r2 r3 r4 peak nlinks href_bytes drawn
    lassign [exec wish [file join $here memory_floor.tcl] $items_file] f0 f1 f2 f3 fpeak
    set items [expr {$f3 - $f2}]
    set fonts [expr {$f1 - $f0}]
    set drawing [expr {$r2 - $r1}]
    set per_mib [expr {[mib [expr {$peak - $r0}]] / $html}]
    set floor_per_mib [expr {[mib [expr {$items + $fonts}]] / $html}]
    if {$peak > [lindex $largest 0]} {
        set largest [list $peak $page]
    }
    puts [format "%-24s %6.2f %8d %7.1f %7.1f %7.0f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %6.2f" \
              $page $html $drawn [mib $peak] $per_mib [expr {double($peak - $r0) / $drawn}] \
              [mib [expr {$r1 - $r0}]] [mib $drawing] [mib $items] [mib $fonts] \
              [mib [expr {$drawing - $items}]] [mib [expr {$r4 - $r2}]] \
              $floor_per_mib [expr {$per_mib / $floor_per_mib}]]
}
puts "peak: the browser's peak RSS; peak/MiB and B/item: the peak over its RSS with about: drawn,\
      per MiB of HTML and per canvas item drawn; body: on arrival; drawing: during html_render;\
      items and fonts: in the bare wish (the browser has most of its fonts open already for\
      about:); links: the drawing's rest (the link map's lists and what the walk leaves);\
      index: refresh and the idle work after it (the link index); floor/MiB: the bare wish's\
      items and fonts per MiB of HTML"
lassign $largest peak page
puts [format "largest peak %.0f MiB, on %s (bound %d MiB: %s)" [mib $peak] $page $bound_mib \
          [expr {[mib $peak] <= $bound_mib ? "met" : "MISSED"}]]
file delete $items_file
file delete -force $root
close $server
