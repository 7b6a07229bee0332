# The glyphs benchmark: a page of 16,384 distinct ideographs beside a Latin page of the same
# length in the browser's own interface, and the ideograph page's item in a bare wish with Xft's
# stock glyph cache.
if(TARGET pelaro-test AND TARGET pelaro-testserver)
    pelaro_display_bench(glyphs $<TARGET_FILE:pelaro-test>
                         --ui ${CMAKE_CURRENT_LIST_DIR}/glyphs_bench.tcl about:)
    set_tests_properties(bench.glyphs PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>")
else()
    message(STATUS "glyphs benchmark skipped: needs pelaro-test and pelaro-testserver")
endif()
