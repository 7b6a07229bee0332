# The render benchmark: every corpus page through move_to_url in the browser's own interface,
# beside a bare wish that makes the same canvas items with the same font measure calls. Runs
# from the build folder, where the browser finds ./pelaro.gif.
if(TARGET pelaro-test AND TARGET pelaro-testserver)
    pelaro_bench(render xvfb-run -a -s "-screen 0 1280x1024x24"
                 $<TARGET_FILE:pelaro-test> --ui ${CMAKE_CURRENT_LIST_DIR}/render_bench.tcl about:)
    set(render_env PELARO_CORPUS=${PELARO_SHARED_DIR}/corpus
        PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>
        PELARO_FLOOR=${CMAKE_CURRENT_LIST_DIR}/render_floor.tcl)
    set_tests_properties(bench.render PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                         ENVIRONMENT "${render_env}")
else()
    message(STATUS "render benchmark skipped: needs pelaro-test and pelaro-testserver")
endif()
