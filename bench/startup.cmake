# The start-up benchmark: exec to the about: page shown, timed by the X server's damage events
# (damage_shown, a small Xlib program with the DAMAGE extension), beside a bare wish mapping a
# canvas, Dillo and a wish drawing the same window and page; then the start-up by phase.
pkg_check_modules(XDAMAGE IMPORTED_TARGET xdamage x11)
if(XDAMAGE_FOUND)
    add_executable(damage_shown ${CMAKE_CURRENT_LIST_DIR}/damage_shown.c)
    target_link_libraries(damage_shown PRIVATE PkgConfig::XDAMAGE)
endif()
if(TARGET pelaro-test AND TARGET damage_shown)
    pelaro_display_bench(startup tclsh ${CMAKE_CURRENT_LIST_DIR}/startup_bench.tcl
                         $<TARGET_FILE:pelaro> $<TARGET_FILE:pelaro-test>
                         $<TARGET_FILE:damage_shown> 21)
    set_tests_properties(bench.startup PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
else()
    message(STATUS "startup benchmark skipped: needs pelaro-test and libxdamage-dev")
endif()
# From exec to the page shown on corpus pages 01, 03, 04, 05 and 08, timed the same way, beside
# Dillo and beside a bare wish that fetches the page and draws the same items with their widths
# known.
if(TARGET damage_shown)
    pelaro_corpus_bench(render_shown tclsh ${CMAKE_CURRENT_LIST_DIR}/render_shown.tcl
                        $<TARGET_FILE:pelaro> $<TARGET_FILE:pelaro-test>
                        $<TARGET_FILE:damage_shown> 11)
endif()
