# bench/find_limits_bench.tcl: find and Ctrl+A on two hostile pages, generated here. Find: a
# search for 10,000 "a" and a "b" on a page of 4 Mi "a" (the first search of the page, which
# reads its text too), beside Tcl's own `string first` of the same text in the same text (a
# compare at every position). Ctrl+A: on a page of a million lines ("x<br>" a million times),
# the selection with the redraw that shows it, the canvas's items after it and the process's
# peak memory, beside the memory after the load. Targets: each at most 1 s, the peak under
# 1.5 GiB.
# Run by pelaro-test with the interface script, from the build folder, with PELARO_TESTSERVER
# set.
source [file join [file dirname [file normalize [info script]]] benchlib.tcl]

set root [file join [pwd] find-limits-bench-[pid]]
file mkdir $root
set f [open [file join $root a.html] w]
puts -nonewline $f "<p>[string repeat a [expr {4 * 1024 * 1024}]]"
close $f
set f [open [file join $root lines.html] w]
puts -nonewline $f "<p>[string repeat x<br> 1000000]"
close $f
lassign [bench_server $root] server port
update
set c .frame.browser

proc ms {script} {
    set t [clock microseconds]
    uplevel 1 $script
    return [expr {([clock microseconds] - $t) / 1e3}]
}

set ::address http://127.0.0.1:$port/a.html
move_to_url
update
find_dialog
set needle [string repeat a 10000]b
.finddlg.f1.text delete 0 end
.finddlg.f1.text insert 0 $needle
set search [ms {find_step 1}]
set status [.finddlg.status cget -text]
set peer [ms {set peer_at [string first $needle $page_lower]}]
find_close
if {$status ne "No match" || $peer_at != -1} {
    puts "find: wrong result: \"$status\", string first $peer_at"
    exit 1
}
puts [format "find of 10,000 \"a\" and a \"b\" in 4 Mi \"a\": %.1f ms (string first: %.1f ms,\
              ratio %.4f) %s" $search $peer [expr {$search / $peer}] \
          [expr {$search <= 1000 ? "met" : "MISSED"}]]

set ::address http://127.0.0.1:$port/lines.html
set load [ms move_to_url]
update
set loaded [rss]
set items [llength [$c find all]]
focus -force $c
set all [ms {
    select_all $c
    update
}]
set after [llength [$c find all]]
set peak [rss VmHWM]
if {[string length [select_text]] != 2 * 1000000 - 1} {
    puts "Ctrl+A: wrong selection of [string length [select_text]] characters"
    exit 1
}
puts [format "Ctrl+A on a million lines: %.1f ms with its redraw (the load: %.1f ms), %d items\
              before, %d after" $all $load $items $after]
puts [format "  peak %.0f MiB, %.0f MiB after the load (ratio %.2f); target at most 1 s and under\
              1536 MiB: %s" [expr {$peak / 1048576.0}] [expr {$loaded / 1048576.0}] \
          [expr {double($peak) / $loaded}] \
          [expr {$all <= 1000 && $peak < 1536 * 1048576 ? "met" : "MISSED"}]]
close $server
file delete -force $root
exit 0
