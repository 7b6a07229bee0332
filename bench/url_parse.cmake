# The link resolution benchmark: url_parse on 1 MiB hrefs of several shapes, beside
# Nubo_Parse_URL of an absolute address of the same length, same run.
if(TARGET pelaro_host)
    add_executable(url_parse_bench ${CMAKE_CURRENT_LIST_DIR}/url_parse_bench.cpp)
    target_link_libraries(url_parse_bench PRIVATE pelaro_host)
    pelaro_bench(url_parse $<TARGET_FILE:url_parse_bench>)
else()
    message(STATUS "url_parse benchmark skipped: needs the host library pelaro_host")
endif()
