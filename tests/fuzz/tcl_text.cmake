# Page bytes into Tcl's form: sniffing, decoding, the tokenizer, the host's conversion and
# Tcl_UtfToLower in a plain Tcl interpreter.
pelaro_fuzz_target(tcl_text
    SOURCES ${CMAKE_SOURCE_DIR}/tests/host/tcl_text_fuzz.cpp
    LIBS pelaro_tcl_text nubo)
