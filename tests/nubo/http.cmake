# The HTTP client's unit test, against the loopback test server (and a TLS listener of its own).
find_package(OpenSSL REQUIRED)
add_executable(http_test ${CMAKE_CURRENT_LIST_DIR}/http_test.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/http_tls_test.cpp)
target_link_libraries(http_test PRIVATE nubo pelaro_testserver OpenSSL::SSL OpenSSL::Crypto
                      GTest::gtest_main)
gtest_discover_tests(http_test PROPERTIES LABELS unit TIMEOUT 60)

# The content decoder on its own: its deadline, and a sink that stops it.
add_executable(content_coding_test ${CMAKE_CURRENT_LIST_DIR}/content_coding_test.cpp)
target_include_directories(content_coding_test PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
target_link_libraries(content_coding_test PRIVATE nubo pelaro_testserver GTest::gtest_main)
gtest_discover_tests(content_coding_test TEST_PREFIX nubo. PROPERTIES LABELS unit)
