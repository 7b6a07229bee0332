# The start-up benchmark: the browser's start-up to its first drawn about: page, beside a bare
# wish opening a 500x500 window with a canvas and beside a wish that builds the same window and
# draws the same page, alternating, from the build folder.
if(TARGET pelaro-test)
    pelaro_display_bench(startup tclsh
                         ${CMAKE_CURRENT_LIST_DIR}/startup_bench.tcl $<TARGET_FILE:pelaro-test> 41)
    set_tests_properties(bench.startup PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
else()
    message(STATUS "startup benchmark skipped: needs the test executable pelaro-test")
endif()
