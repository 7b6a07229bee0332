# The pointer benchmark: one motion and one click on the largest corpus page and on a generated
# page of a million links, beside a bare canvas whose bindings do only what the event must.
if(TARGET pelaro-test AND TARGET pelaro-testserver)
    pelaro_bench(pointer xvfb-run -a -s "-screen 0 1280x1024x24"
                 $<TARGET_FILE:pelaro-test> --ui ${CMAKE_CURRENT_LIST_DIR}/pointer_bench.tcl about:)
    set_tests_properties(bench.pointer PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "PELARO_CORPUS=${PELARO_SHARED_DIR}/corpus;\
PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>")
else()
    message(STATUS "pointer benchmark skipped: needs pelaro-test and pelaro-testserver")
endif()
