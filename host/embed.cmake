# host/embed.cmake: writes the user-interface script as the byte array pelaro_tcl and its
# length pelaro_tcl_len. cmake -DSOURCE=interface.tcl -DOUTPUT=pelaro_tcl.cpp -DNAME=... -P
file(READ "${SOURCE}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
    message(FATAL_ERROR "${SOURCE} is empty: there is no interface script to embed")
endif()
math(EXPR length "${digits} / 2")
# Sixteen bytes to a line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
"// pelaro_tcl.cpp: generated from ${NAME} by host/embed.cmake; never edit it by hand.
#include \"pelaro_tcl.h\"

const unsigned char pelaro_tcl[] = {
${bytes}
};

const unsigned int pelaro_tcl_len = ${length};
")
