# The memory benchmark: peak RSS per MiB of HTML over the corpus, and where it goes, beside a
# bare wish drawing the same items.
pelaro_corpus_bench(memory tclsh ${CMAKE_CURRENT_LIST_DIR}/memory_bench.tcl
                    $<TARGET_FILE:pelaro-test>)
