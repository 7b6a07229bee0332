# The page encodings' benchmark: decoding and sniffing on every corpus page, beside a floor.
add_executable(encoding_bench ${CMAKE_CURRENT_LIST_DIR}/encoding_bench.cpp)
target_link_libraries(encoding_bench PRIVATE nubo)
pelaro_bench(encoding encoding_bench ${PELARO_SHARED_DIR}/corpus)
