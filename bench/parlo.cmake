# parlo: catalog open time and lookup cost (a hit in the middle, a miss) at 14, 1,000 and
# 100,000 entries, beside glibc's catopen/catgets and gettext's dgettext on the same keys.
add_executable(parlo_bench ${CMAKE_CURRENT_SOURCE_DIR}/parlo_bench.cpp)
target_link_libraries(parlo_bench PRIVATE parlo_static)
pelaro_bench(parlo $<TARGET_FILE:parlo_bench> $<TARGET_FILE:parlo-mkcat>)

# parlo on hostile input: a huge name under many %N, a sparse 1 GiB catalog's memory, and
# parlo-mkcat on 2^31 lines, each beside its floor.
add_executable(parlo_limits_bench ${CMAKE_CURRENT_SOURCE_DIR}/parlo_limits_bench.cpp)
target_link_libraries(parlo_limits_bench PRIVATE parlo_static)
pelaro_bench(parlo_limits $<TARGET_FILE:parlo_limits_bench> $<TARGET_FILE:parlo-mkcat>)
