# The pointer benchmark: one motion and one click on the largest corpus page and on a generated
# page of a million links, beside a bare canvas whose bindings do only what the event must.
pelaro_corpus_bench(pointer $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/pointer_bench.tcl about:)
