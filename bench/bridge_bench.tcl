# bench/bridge_bench.tcl: the HTML bridge's cost per token. Nubo_Parse_HTML walks the largest
# page of the corpus with trivial tag and text scripts; the floor is a plain Tcl loop that sets
# and unsets the same variables and evaluates the same scripts as often, in a procedure's
# frame as the renderer does. Run by pelaro-test: PELARO_CORPUS names the corpus folder.
set runs 7

proc largest_page {dir} {
    set best ""
    foreach file [glob -directory $dir *.html] {
        if {$best eq "" || [file size $file] > [file size $best]} {
            set best $file
        }
    }
    return $best
}

# One walk; the scripts count the tokens in the procedure's own variables.
proc walk {tag_script text_script} {
    set tags 0
    set texts 0
    Nubo_Parse_HTML $tag_script $text_script
    return [list $tags $texts]
}

# The same walk from a procedure whose own code names the three variables, so that its frame
# has a slot for each, as the floor's frame has.
proc walk_slots {tag_script text_script} {
    unset -nocomplain tagname tagattr data
    set tags 0
    set texts 0
    Nubo_Parse_HTML $tag_script $text_script
    return [list $tags $texts]
}

# The same per-token work without a tokenizer: variables set, script evaluated, variables
# unset, as often as the walk found tags and texts.
proc floor {tags texts tag_script text_script} {
    set ntags 0
    set ntexts 0
    for {set i 0} {$i < $tags} {incr i} {
        set tagname p
        set tagattr {class="x"}
        catch $tag_script
        unset tagattr tagname
    }
    for {set i 0} {$i < $texts} {incr i} {
        set data { some text }
        catch $text_script
        unset data
    }
    return [list $ntags $ntexts]
}

# Microseconds that one evaluation of `script` takes in the caller's frame.
# The same loop with the variables reached by name: in this frame they have no compiled slot,
# as in the frame of a walk, so each set and unset makes and drops the variable itself.
proc floor_by_name {tags texts tag_script text_script} {
    set ntags 0
    set ntexts 0
    lassign {tagname tagattr data} n1 n2 n3
    for {set i 0} {$i < $tags} {incr i} {
        set $n1 p
        set $n2 {class="x"}
        catch $tag_script
        unset $n2 $n1
    }
    for {set i 0} {$i < $texts} {incr i} {
        set $n3 { some text }
        catch $text_script
        unset $n3
    }
    return [list $ntags $ntexts]
}

proc timed {script} {
    set t0 [clock microseconds]
    uplevel 1 $script
    return [expr {[clock microseconds] - $t0}]
}

set page [largest_page $env(PELARO_CORPUS)]
set f [open $page r]
fconfigure $f -encoding utf-8
set_internal data [read $f]
close $f

lassign [walk {incr tags} {incr texts}] tags texts
set tokens [expr {$tags + $texts}]
# The two alternate, so that a change in the machine's load touches both alike; each keeps
# its best run.
set bridge_us Inf
set floor_us Inf
set named_us Inf
set slots_us Inf
for {set run 0} {$run < $runs} {incr run} {
    set bridge_us [expr {min($bridge_us, [timed {walk {incr tags} {incr texts}}])}]
    set floor_us [expr {min($floor_us, [timed {floor $tags $texts {incr ntags} {incr ntexts}}])}]
    set named_us [expr {min($named_us,
        [timed {floor_by_name $tags $texts {incr ntags} {incr ntexts}}])}]
    set slots_us [expr {min($slots_us, [timed {walk_slots {incr tags} {incr texts}}])}]
}

proc line {what us} {
    global tokens
    puts [format "  %-58s %7.1f ms %5.0f ns per token" $what [expr {$us / 1e3}] \
        [expr {$us * 1e3 / $tokens}]]
}
puts [format "bridge walk of %s (%d bytes): %d tokens (%d tags, %d texts), best of %d runs" \
    [file tail $page] [file size $page] $tokens $tags $texts $runs]
line "Nubo_Parse_HTML, frame with slots for the variables" $slots_us
line "Tcl loop (the floor), frame with slots" $floor_us
line "Nubo_Parse_HTML, frame without slots (variables by name)" $bridge_us
line "Tcl loop, frame without slots (variables by name)" $named_us
set ratio [expr {double($slots_us) / $floor_us}]
set named_ratio [expr {double($bridge_us) / $named_us}]
puts [format "cost ratio bridge / floor, frames alike: %.2f with slots (target at most 1.5: %s),\
 %.2f without" $ratio [expr {$ratio <= 1.5 ? "met" : "MISSED"}] $named_ratio]
puts [format "cost ratio bridge without slots / floor with slots: %.2f" \
    [expr {double($bridge_us) / $floor_us}]]
exit 0
