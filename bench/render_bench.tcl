# bench/render_bench.tcl: the page renderer over the corpus. For each page, the time from
# move_to_url to the end of its refresh (fetch from the loopback test server, walk, drawing),
# next to three floors, each a bare wish (render_floor.tcl) that makes the same canvas items:
# with a font measure of each run (floor_s), as the browser did before each run was laid out
# once; with the widths known, no measuring at all (known_s); and with the widths known and
# the tag given to all items at once at the end (tagged_s), so that the canvas parses no tags
# option per item, as the browser's text_item spares it. Runs alternate between the browser and
# the floors, and the best of each counts. The floors fetch nothing, so the fetch alone (the
# same commands move_to_url fetches with) is timed beside them, and the ratio to the known
# floor is given with and without it.
# Run by pelaro-test with the interface script, from the build folder (./pelaro.gif), with
# PELARO_CORPUS, PELARO_TESTSERVER and PELARO_FLOOR set; PELARO_ROUNDS overrides the rounds and
# PELARO_PAGES (a glob pattern) picks pages.
set corpus $env(PELARO_CORPUS)
set rounds [expr {[info exists env(PELARO_ROUNDS)] ? $env(PELARO_ROUNDS) : 5}]
set pattern [expr {[info exists env(PELARO_PAGES)] ? $env(PELARO_PAGES) : "*.html"}]
set items_file [file join [pwd] render-bench-items-[pid].txt]

source [file join [file dirname [file normalize [info script]]] benchlib.tcl]
lassign [bench_server $corpus] server port
update

# One timed load of a page, after the tiny about: page, so that deleting the previous page's
# items does not count.
proc render_once {url} {
    set ::address about:
    move_to_url
    set ::address $url
    set t [clock microseconds]
    move_to_url
    return [expr {([clock microseconds] - $t) / 1e6}]
}

# The fetch of a page as move_to_url makes it, without the walk.
proc fetch_once {url} {
    set t [clock microseconds]
    Nubo_Create $url
    Nubo_Set_Method "GET"
    Nubo_Set_Path [Nubo_Parsed_Path]
    Nubo_Send_Request
    return [expr {([clock microseconds] - $t) / 1e6}]
}

proc floor_once {runs} {
    return [exec wish $::env(PELARO_FLOOR) $::items_file $runs]
}

puts [format "%-28s %9s %8s %7s %9s %9s %9s %9s %6s %6s %6s %9s %7s %9s" page bytes items \
          links render_s floor_s known_s tagged_s ratio known tagged us/item fetch_s no-fetch]
set rows {}
foreach file [lsort [glob -directory $corpus $pattern]] {
    set page [file tail $file]
    set url http://127.0.0.1:$port/$page
    set bytes [file size $file]
    # Small pages are timed several times within each round.
    set runs [expr {max(1, min(20, 2000000 / $bytes))}]
    render_once $url
    set items [llength [.frame.browser find withtag rendered]]
    set nlinks [llength $links]
    write_items $items_file
    set render {}
    set floor {}
    set known {}
    set tagged {}
    set fetch {}
    for {set r 0} {$r < $rounds} {incr r} {
        for {set i 0} {$i < $runs} {incr i} {
            lappend render [render_once $url]
            lappend fetch [fetch_once $url]
        }
        lassign [floor_once $runs] measured without after
        lappend floor $measured
        lappend known $without
        lappend tagged $after
    }
    set best [least $render]
    set base [least $floor]
    set floor_known [least $known]
    set floor_tagged [least $tagged]
    set fetched [least $fetch]
    lappend rows [list $page $bytes $items $best $base $floor_known $floor_tagged]
    puts [format "%-28s %9d %8d %7d %9.4f %9.4f %9.4f %9.4f %6.2f %6.2f %6.2f %9.3f %7.4f %9.2f" \
              $page $bytes $items $nlinks $best $base $floor_known $floor_tagged \
              [expr {$best / $base}] [expr {$best / $floor_known}] \
              [expr {$best / $floor_tagged}] [expr {1e6 * $best / $items}] $fetched \
              [expr {($best - $fetched) / $floor_known}]]
}
file delete $items_file

# Scaling: straight-line fits of the time on the page's bytes and on its items over all
# pages, and each page's cost per byte against the pages' median.
proc fit {points} {
    set n [llength $points]
    set sx 0.0; set sy 0.0; set sxx 0.0; set sxy 0.0; set syy 0.0
    foreach {x y} [concat {*}$points] {
        set sx [expr {$sx + $x}]
        set sy [expr {$sy + $y}]
        set sxx [expr {$sxx + $x * $x}]
        set sxy [expr {$sxy + $x * $y}]
        set syy [expr {$syy + $y * $y}]
    }
    set slope [expr {($n * $sxy - $sx * $sy) / ($n * $sxx - $sx * $sx)}]
    set r2 [expr {($n * $sxy - $sx * $sy) ** 2
                  / (($n * $sxx - $sx * $sx) * ($n * $syy - $sy * $sy))}]
    return [list $slope $r2]
}
if {[llength $rows] < 2} {
    close $server
    exit 0
}
lassign [fit [lmap row $rows {list [lindex $row 1] [lindex $row 3]}]] per_byte r2_bytes
lassign [fit [lmap row $rows {list [lindex $row 2] [lindex $row 3]}]] per_item r2_items
set ns_per_byte [lmap row $rows {expr {1e9 * [lindex $row 3] / [lindex $row 1]}}]
set median [median $ns_per_byte]
puts ""
puts [format "scaling: %.1f ns per byte (r^2 %.4f), %.2f us per item (r^2 %.4f), fitted over all\
              pages" [expr {1e9 * $per_byte}] $r2_bytes [expr {1e6 * $per_item}] $r2_items]
puts "cost per byte against the median, smallest page to largest:\
      [lmap v $ns_per_byte {format %.2f [expr {$v / $median}]}]"
lassign [lindex $rows end] page bytes items best base
set ratio [expr {$best / $base}]
puts [format "largest page %s: render %.3f s, floor %.3f s, ratio %.2f (target at most 1.5: %s)" \
          $page $best $base $ratio [expr {$ratio <= 1.5 ? "met" : "MISSED"}]]
foreach column {5 6} what {"the widths known" "the widths known, tagged at the end"} {
    set worst [lindex [lsort -real -decreasing -index 0 [lmap row $rows {
        list [expr {[lindex $row 3] / [lindex $row $column]}] [lindex $row 0]
    }]] 0]
    puts [format "against the floor with %s: at most %.2f (%s; target at most 1.1 on every\
                  page: %s)" $what {*}$worst [expr {[lindex $worst 0] <= 1.1 ? "met" : "MISSED"}]]
}
close $server
exit 0
