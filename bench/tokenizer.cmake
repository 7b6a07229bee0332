# The tokenizer benchmark: MB/s on every corpus page, beside libxml2 (SAX) and gumbo.
pkg_check_modules(LIBXML2_BENCH IMPORTED_TARGET libxml-2.0)
pkg_check_modules(GUMBO_BENCH IMPORTED_TARGET gumbo)
if(LIBXML2_BENCH_FOUND AND GUMBO_BENCH_FOUND)
    add_executable(tokenizer_bench ${CMAKE_CURRENT_LIST_DIR}/tokenizer_bench.cpp)
    target_link_libraries(tokenizer_bench PRIVATE nubo PkgConfig::LIBXML2_BENCH
                          PkgConfig::GUMBO_BENCH)
    pelaro_bench(tokenizer tokenizer_bench ${PELARO_SHARED_DIR}/corpus)
else()
    message(STATUS "tokenizer benchmark skipped: needs libxml2 and gumbo (scripts/install-deps bench)")
endif()
