# Page encodings: the unit tests of Nubo_Decode and of Nubo_Sniff_Encoding.
add_executable(encoding_test ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cpp)
target_link_libraries(encoding_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(encoding_test TEST_PREFIX nubo.encoding. PROPERTIES LABELS unit)
add_executable(sniff_test ${CMAKE_CURRENT_LIST_DIR}/sniff_test.cpp)
target_link_libraries(sniff_test PRIVATE nubo GTest::gtest_main)
gtest_discover_tests(sniff_test TEST_PREFIX nubo.sniff. PROPERTIES LABELS unit)

# html5lib's encoding-sniffing tests, directly and through nubo-sniff.
nubo_conformance(encoding html5lib-encoding "html5lib's encoding tests" nubo-sniff)

# Every pointer of the Encoding Standard's index files (in ../shared) against the decoders' own
# committed tables, directly and through nubo-decode.
add_executable(encoding_indexes ${CMAKE_CURRENT_LIST_DIR}/encoding_indexes.cpp)
target_link_libraries(encoding_indexes PRIVATE nubo)
add_dependencies(encoding_indexes nubo-decode)
set(indexes ${PELARO_SHARED_DIR}/data/encoding-indexes)
pelaro_shared_test(nubo.encoding.indexes "the Encoding Standard's indexes" ${indexes}
                   $<TARGET_FILE:encoding_indexes> ${indexes} --tool $<TARGET_FILE:nubo-decode>)
set_tests_properties(nubo.encoding.indexes PROPERTIES LABELS conformance TIMEOUT 300)
