# The fetch benchmark: a 64 MiB body from the loopback test server through the browser's own
# commands and data handler (pelaro-test under Xvfb), beside curl on the same URL, same run.
find_program(PELARO_CURL_PROGRAM curl)
if(TARGET pelaro-test AND TARGET pelaro-testserver AND PELARO_CURL_PROGRAM)
    pelaro_display_bench(fetch $<TARGET_FILE:pelaro-test> ${CMAKE_CURRENT_LIST_DIR}/fetch_bench.tcl)
    set_tests_properties(bench.fetch PROPERTIES ENVIRONMENT "PELARO_CURL=${PELARO_CURL_PROGRAM};\
PELARO_PROGRAM_PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>")
else()
    message(STATUS "fetch benchmark skipped: needs pelaro-test, the test server and curl")
endif()
