# The page encodings' fuzz target: sniffing, then decoding in the sniffed and in a chosen encoding.
pelaro_fuzz_target(encoding
    SOURCES ${CMAKE_SOURCE_DIR}/tests/nubo/encoding_fuzz.cpp
    LIBS nubo)
