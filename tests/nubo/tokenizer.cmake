# The tokenizer: its unit test (with its byte scanners'), and the html5lib conformance run
# (directly and through nubo-tokdump).
add_executable(tokenizer_test ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/scan_test.cpp)
target_include_directories(tokenizer_test PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
target_link_libraries(tokenizer_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(tokenizer_test PROPERTIES LABELS unit)

nubo_conformance(tokenizer html5lib-tokenizer "html5lib's tokenizer tests" nubo-tokdump)
target_include_directories(tokenizer_conformance PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
