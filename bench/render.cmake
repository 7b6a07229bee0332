# The render benchmark: every corpus page through move_to_url in the browser's own interface,
# beside a bare wish that makes the same canvas items, with a font measure of each run and with
# the widths known.
pelaro_corpus_bench(render $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/render_bench.tcl about:)
if(TEST bench.render)
    set_property(TEST bench.render APPEND PROPERTY ENVIRONMENT
                 PELARO_FLOOR=${CMAKE_CURRENT_LIST_DIR}/render_floor.tcl)
endif()
# From exec to the page shown on pages 03 to 05, beside a bare wish that fetches the page and
# draws the same items with their widths known.
if(TARGET pelaro-test AND TARGET pelaro-testserver)
    pelaro_display_bench(render_shown tclsh ${CMAKE_CURRENT_LIST_DIR}/render_shown.tcl
                         $<TARGET_FILE:pelaro-test> 21)
    set_tests_properties(bench.render_shown PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "PELARO_CORPUS=${PELARO_SHARED_DIR}/corpus;\
PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>")
endif()
