# The tokenizer's tool: nubo-tokdump prints a document's tokens, one html5lib-style JSON array a
# line (TOK_STATE and TOK_LAST_START_TAG choose the start state and the last start tag).
if(PELARO_FUZZ)
    return()
endif()
add_executable(nubo-tokdump ${CMAKE_CURRENT_SOURCE_DIR}/tools/tokdump.cpp)
target_include_directories(nubo-tokdump PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(nubo-tokdump PRIVATE nubo)
