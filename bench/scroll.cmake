# The scroll benchmark: one scroll step with its redraw on the largest corpus page, beside a
# bare wish whose canvas holds the same items.
if(TARGET pelaro-test AND TARGET pelaro-testserver)
    pelaro_bench(scroll xvfb-run -a -s "-screen 0 1280x1024x24"
                 $<TARGET_FILE:pelaro-test> --ui ${CMAKE_CURRENT_LIST_DIR}/scroll_bench.tcl about:)
    set_tests_properties(bench.scroll PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "PELARO_CORPUS=${PELARO_SHARED_DIR}/corpus;\
PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>")
else()
    message(STATUS "scroll benchmark skipped: needs pelaro-test and pelaro-testserver")
endif()
