# pelaro_fuzz_target(NAME SOURCES... LIBS lib...): a libFuzzer binary fuzz_NAME and its smoke run.
function(pelaro_fuzz_target name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set(seed ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${work} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    set(dirs ${work})
    if(EXISTS ${seed})
        list(APPEND dirs ${seed})
    endif()
    add_test(NAME fuzz.${name}
             COMMAND fuzz_${name} -max_total_time=4 -timeout=5 -rss_limit_mb=2048
                     -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}- ${dirs})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 60)
endfunction()
