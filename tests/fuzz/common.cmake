# pelaro_fuzz_target(NAME SOURCES... LIBS lib...): a libFuzzer binary fuzz_NAME and its smoke run,
# which scripts/run-fuzz makes with the same flags, corpus and artifact folders as `make fuzz`.
set(PELARO_FUZZ_SMOKE_SECONDS 4)
function(pelaro_fuzz_target name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz.${name}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-fuzz ${CMAKE_BINARY_DIR}
                     ${PELARO_FUZZ_SMOKE_SECONDS} ${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 60)
endfunction()
