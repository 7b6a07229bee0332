# The glyphs benchmark: a page of 16,384 distinct ideographs beside a Latin page of the same
# length in the browser's own interface, and the ideograph page's item in a bare wish with Xft's
# stock glyph cache.
pelaro_server_bench(glyphs $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/glyphs_bench.tcl about:)
