# The URL parser's fuzz target (fuzz_url) and its smoke run.
pelaro_fuzz_target(url
    SOURCES ${CMAKE_SOURCE_DIR}/tests/nubo/url_fuzz.cpp
    LIBS nubo)
target_include_directories(fuzz_url PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
