# Page encodings: the unit test of Nubo_Sniff_Encoding and Nubo_Decode.
add_executable(encoding_test ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cpp)
target_link_libraries(encoding_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(encoding_test PROPERTIES LABELS unit)

# html5lib's encoding-sniffing tests, directly and through nubo-sniff.
nubo_conformance(encoding html5lib-encoding nubo-sniff)
