# The fetch benchmark: a 64 MiB body from the loopback test server through nubo, beside curl.
find_program(PELARO_CURL_PROGRAM curl)
if(TARGET pelaro_testserver AND PELARO_CURL_PROGRAM)
    add_executable(fetch_bench ${CMAKE_CURRENT_LIST_DIR}/fetch_bench.cpp)
    target_link_libraries(fetch_bench PRIVATE nubo pelaro_testserver PkgConfig::TCLTK)
    pelaro_bench(fetch fetch_bench ${PELARO_CURL_PROGRAM})
else()
    message(STATUS "fetch benchmark skipped: needs the test server and the curl program")
endif()
