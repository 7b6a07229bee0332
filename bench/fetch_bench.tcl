# bench/fetch_bench.tcl: a 64 MiB body fetched through the browser's own commands and data
# handler, as a page load does it, beside curl on the same URL in the same run; and the peak
# memory of the browser's process next to the body. Run by pelaro-test, which finds the test
# server program beside itself; PELARO_CURL names the curl program.
source [file join [file dirname [info script]] ../tests/host/testlib.tcl]
source [file join [file dirname [info script]] benchlib.tcl]

set body_size [expr {64 << 20}]
set rounds 11
set type application/octet-stream
# The test server's generated body repeats this line; the bridge sees each LF as a blank.
set line "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:\n"

proc fail {text} {
    puts stderr "fetch_bench: $text"
    exit 1
}

# A field of /proc/self/status or smaps_rollup, in bytes.
proc proc_field {file name} {
    set f [open /proc/self/$file r]
    set text [read $f]
    close $f
    if {![regexp -line "^$name:\\s+(\\d+) kB" $text -> kib]} {
        fail "no $name in /proc/self/$file"
    }
    return [expr {$kib * 1024}]
}

# Starts the peak RSS (VmHWM) afresh from the current RSS, so that each fetch's peak is its
# own and not the check's, which holds several copies of the body.
proc reset_peak {} {
    if {[catch {
        set f [open /proc/self/clear_refs w]
        puts -nonewline $f 5
        close $f
    } msg]} {
        fail "cannot reset the peak RSS: $msg"
    }
}

# The browser's page load, timed from Nubo_Create to the end of Nubo_Send_Request; the peak RSS
# and the huge pages behind the body are read before the body is checked and released.
proc host_fetch {url} {
    global body_size type line
    reset_peak
    set t0 [clock microseconds]
    if {[Nubo_Create $url] ne "0"} {
        fail "Nubo_Create made no client"
    }
    Nubo_Set_Method GET
    Nubo_Set_Path [Nubo_Parsed_Path]
    set code [Nubo_Send_Request]
    set us [expr {[clock microseconds] - $t0}]
    set peak [proc_field status VmHWM]
    set huge [proc_field smaps_rollup AnonHugePages]
    if {$code ne "200" || $content_type ne $type} {
        fail "the host's fetch answered $code, content type \"$content_type\""
    }
    # The whole body, as the bridge hands it to a page: a broken fetch cannot look fast.
    set want [string repeat [string map {\n " "} $line] [expr {$body_size / 64}]]
    set got ""
    Nubo_Parse_HTML {append got <$tagname>} {append got $data}
    if {[string length $got] != $body_size || $got ne $want} {
        fail "the host's body differs ([string length $got] of $body_size bytes as text)"
    }
    unset got want
    set_internal data ""        ;# released here, not inside the next load or under curl's fork
    return [list $us $peak $huge]
}

# One `curl -s -o /dev/null URL`: the whole process's time as the browser's process sees it,
# and curl's own time_total.
proc curl_fetch {curl url} {
    global body_size
    set t0 [clock microseconds]
    if {[catch {
        exec $curl -s -o /dev/null -w "%{http_code} %{size_download} %{time_total}" $url
    } out]} {
        fail "curl failed: $out"
    }
    set us [expr {[clock microseconds] - $t0}]
    lassign $out code size total
    if {$code ne "200" || $size != $body_size} {
        fail "curl answered $code with $size bytes"
    }
    return [list $us [expr {round($total * 1e6)}]]
}

proc report {what values} {
    global body_size
    set med [median $values]
    puts [format "  %-24s %8.1f ms %8.1f ms  %7.0f MB/s" $what [expr {$med / 1e3}] \
        [expr {[least $values] / 1e3}] [expr {$body_size / double($med)}]]
}

proc verdict {met} {
    return [expr {$met ? "met" : "MISSED"}]
}

set curl [expr {[info exists env(PELARO_CURL)] ? $env(PELARO_CURL) : "curl"}]
set routes [temp_file .routes]
write_file $routes "route /big\nheader Content-Type: $type\ngenerate $body_size\n"
set port [server_start --routes $routes]
file delete $routes
set url http://127.0.0.1:$port/big
if {[Nubo_Library_Init] ne "0"} {
    fail "Nubo_Library_Init failed"
}
set baseline [proc_field status VmRSS]
foreach field {host_us peak huge curl_wall curl_own} {
    set $field {}
}
# Interleaved, and each round in the other order, so that a change of load touches both alike.
for {set round 0} {$round < $rounds} {incr round} {
    set order [expr {$round % 2 ? {curl host} : {host curl}}]
    foreach who $order {
        if {$who eq "host"} {
            lassign [host_fetch $url] us hwm hp
            lappend host_us $us
            lappend peak $hwm
            lappend huge $hp
        } else {
            lassign [curl_fetch $curl $url] wall own
            lappend curl_wall $wall
            lappend curl_own $own
        }
    }
}
server_stop $port

set thp_mode unknown
catch {
    set f [open /sys/kernel/mm/transparent_hugepage/enabled r]
    regexp {\[(\w+)\]} [read $f] -> thp_mode
    close $f
}
puts [format "fetch of a %d MiB body from 127.0.0.1, %d rounds each (median, best):" \
    [expr {$body_size >> 20}] $rounds]
report "browser (pelaro-test)" $host_us
report "curl (its own time)" $curl_own
report "curl (whole process)" $curl_wall
# The target is judged against the stricter of curl's two times.
set ratio_own [expr {double([median $host_us]) / [median $curl_own]}]
set ratio_wall [expr {double([median $host_us]) / [median $curl_wall]}]
set ratio [expr {max($ratio_own, $ratio_wall)}]
puts [format "time ratio browser / curl (medians): %.2f against curl's own time, %.2f against\
 its whole process (target at most 1.5: %s); best to best: %.2f, %.2f" $ratio_own $ratio_wall \
    [verdict [expr {$ratio <= 1.5}]] [expr {double([least $host_us]) / [least $curl_own]}] \
    [expr {double([least $host_us]) / [least $curl_wall]}]]
set top [lindex [lsort -integer $peak] end]
set mem [expr {double($top) / $body_size}]
puts [format "peak memory: %.1f MiB max RSS during a fetch (%.1f MiB before the first), %.2f\
 times the body (target at most 2.5: %s)" [expr {$top / 1048576.0}] \
    [expr {$baseline / 1048576.0}] $mem [verdict [expr {$mem <= 2.5}]]]
puts [format "huge pages behind the body after a fetch: %.0f MiB (median); transparent huge\
 pages: %s" [expr {[median $huge] / 1048576.0}] $thp_mode]
exit 0
