# The render benchmark: every corpus page through move_to_url in the browser's own interface,
# beside a bare wish that makes the same canvas items, with a font measure of each run and with
# the widths known.
pelaro_corpus_bench(render $<TARGET_FILE:pelaro-test>
                    --ui ${CMAKE_CURRENT_LIST_DIR}/render_bench.tcl about:)
if(TEST bench.render)
    set_property(TEST bench.render APPEND PROPERTY ENVIRONMENT
                 PELARO_FLOOR=${CMAKE_CURRENT_LIST_DIR}/render_floor.tcl)
endif()
