# The tokenizer's fuzz targets: whole documents, and attribute texts for Nubo_Tag_Attr.
pelaro_fuzz_target(tokenizer
    SOURCES ${CMAKE_SOURCE_DIR}/tests/nubo/tokenizer_fuzz.cpp
    LIBS nubo)
target_include_directories(fuzz_tokenizer PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
pelaro_fuzz_target(tag_attr
    SOURCES ${CMAKE_SOURCE_DIR}/tests/nubo/tokenizer_attr_fuzz.cpp
    LIBS nubo)
target_include_directories(fuzz_tag_attr PRIVATE ${CMAKE_SOURCE_DIR}/nubo/src)
