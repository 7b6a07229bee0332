# The memory benchmark: peak RSS per MiB of HTML over the corpus, and where it goes, beside a
# bare wish drawing the same items.
if(TARGET pelaro-test AND TARGET pelaro-testserver)
    pelaro_bench(memory xvfb-run -a -s "-screen 0 1280x1024x24"
                 tclsh ${CMAKE_CURRENT_LIST_DIR}/memory_bench.tcl $<TARGET_FILE:pelaro-test>)
    set_tests_properties(bench.memory PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "PELARO_CORPUS=${PELARO_SHARED_DIR}/corpus;\
PELARO_TESTSERVER=$<TARGET_FILE:pelaro-testserver>")
else()
    message(STATUS "memory benchmark skipped: needs pelaro-test and pelaro-testserver")
endif()
