# The tokenizer: its unit test (with its byte scanners'), and the html5lib conformance run
# (directly and through nubo-tokdump).
add_executable(tokenizer_test ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/scan_test.cpp)
target_include_directories(tokenizer_test PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
target_link_libraries(tokenizer_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(tokenizer_test PROPERTIES LABELS unit)

add_executable(tokenizer_conformance ${CMAKE_CURRENT_LIST_DIR}/tokenizer_conformance.cpp)
target_include_directories(tokenizer_conformance PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
target_link_libraries(tokenizer_conformance PRIVATE nubo)
add_dependencies(tokenizer_conformance nubo-tokdump)
add_test(NAME nubo.tokenizer.conformance
         COMMAND tokenizer_conformance ${PELARO_SHARED_DIR}/testdata/html5lib-tokenizer
                 --tool $<TARGET_FILE:nubo-tokdump>)
set_tests_properties(nubo.tokenizer.conformance PROPERTIES LABELS conformance TIMEOUT 120)
