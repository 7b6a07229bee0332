# Page encodings: the unit test of Nubo_Sniff_Encoding and Nubo_Decode.
add_executable(encoding_test ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cpp)
target_link_libraries(encoding_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(encoding_test PROPERTIES LABELS unit)

# html5lib's encoding-sniffing tests, directly and through nubo-sniff.
add_executable(encoding_conformance ${CMAKE_CURRENT_LIST_DIR}/encoding_conformance.cpp)
target_link_libraries(encoding_conformance PRIVATE nubo)
add_dependencies(encoding_conformance nubo-sniff)
add_test(NAME nubo.encoding.conformance
         COMMAND encoding_conformance ${PELARO_SHARED_DIR}/testdata/html5lib-encoding
                 --tool $<TARGET_FILE:nubo-sniff>)
set_tests_properties(nubo.encoding.conformance PROPERTIES LABELS conformance TIMEOUT 120)
