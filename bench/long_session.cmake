# The long-session benchmark: corpus page 08 loaded ten times in one browser; the tenth load and
# the scroll step after it beside the first.
pelaro_corpus_bench(long_session tclsh ${CMAKE_CURRENT_LIST_DIR}/long_session_bench.tcl
                    $<TARGET_FILE:pelaro-test>)
