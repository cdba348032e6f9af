# bench_launch: launching a clone (plan, spawn, process-id record) against a
# bare posix_spawn of the same program, in one run, with both medians and
# their difference. Every bench/launch_*.cpp joins this program, so the
# store's share of a launch (load the clones, find one, record the launch,
# save) is added as a file of its own beside these.
file(GLOB launch_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/launch_*.cpp)
mirrovane_bench(launch SOURCES ${launch_bench_sources} LIBS core)

# The reference of compare-launch-sizes.sh: one durable rewrite of a file.
add_executable(durable_rewrite ${CMAKE_CURRENT_SOURCE_DIR}/durable_rewrite.cpp)
target_link_libraries(durable_rewrite PRIVATE core)
