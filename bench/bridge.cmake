# The bridge benchmark: Nubo_Parse_HTML with trivial scripts over the largest corpus page,
# beside a plain Tcl loop that evaluates the same scripts as often, in the same process.
if(TARGET pelaro-test)
    pelaro_display_bench(bridge $<TARGET_FILE:pelaro-test>
                         ${CMAKE_CURRENT_LIST_DIR}/bridge_bench.tcl)
    set_tests_properties(bench.bridge PROPERTIES
                         ENVIRONMENT "PELARO_CORPUS=${PELARO_SHARED_DIR}/corpus")
else()
    message(STATUS "bridge benchmark skipped: needs the test executable pelaro-test")
endif()
