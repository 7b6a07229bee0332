# The find benchmark: the next match on the largest corpus page, beside one scroll step of the
# same page, in the same run.
pelaro_corpus_bench(find $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/find_bench.tcl about:)
# Find and Ctrl+A on two hostile pages that the benchmark makes itself.
pelaro_server_bench(find_limits $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/find_limits_bench.tcl about:)
