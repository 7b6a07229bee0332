# The page encodings' tool: nubo-sniff prints the encoding chosen for the document on standard
# input ("--transport LABEL" gives the Content-Type charset, "--no-detect" leaves UTF-8 detection
# out).
if(PELARO_FUZZ)
    return()
endif()
add_executable(nubo-sniff ${CMAKE_CURRENT_SOURCE_DIR}/tools/sniff.cpp)
target_link_libraries(nubo-sniff PRIVATE nubo)
