# The URL parser's unit test.
add_executable(url_test ${CMAKE_CURRENT_LIST_DIR}/url_test.cpp)
target_include_directories(url_test PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
target_link_libraries(url_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(url_test PROPERTIES LABELS unit)
