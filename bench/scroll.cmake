# The scroll benchmark: one scroll step with its redraw on the largest corpus page, beside a
# bare wish whose canvas holds the same items.
pelaro_corpus_bench(scroll $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/scroll_bench.tcl about:)
