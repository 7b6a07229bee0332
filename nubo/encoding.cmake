# The page encodings' tools: nubo-sniff prints the encoding chosen for the document on standard
# input ("--content-type VALUE" gives the Content-Type value, "--no-detect" leaves UTF-8
# detection out); nubo-decode LABEL writes standard input, decoded from that encoding, as UTF-8.
if(PELARO_FUZZ)
    return()
endif()
add_executable(nubo-sniff ${CMAKE_CURRENT_SOURCE_DIR}/tools/sniff.cpp)
target_link_libraries(nubo-sniff PRIVATE nubo)
add_executable(nubo-decode ${CMAKE_CURRENT_SOURCE_DIR}/tools/decode.cpp)
target_include_directories(nubo-decode PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(nubo-decode PRIVATE nubo)
