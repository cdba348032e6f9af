# bench_launch: launching a clone (plan, spawn, process-id record) against a
# bare posix_spawn of the same program, in one run, with both medians and
# their difference; the store's share of a launch (load the clones, find one,
# record the launch, save) is a file of its own beside these.
mirrovane_bench(launch SOURCES launch_main.cpp launch_spawn.cpp launch_store.cpp LIBS core)

# The reference of compare-launch-sizes.sh: one durable rewrite of a file.
add_executable(durable_rewrite ${CMAKE_CURRENT_SOURCE_DIR}/durable_rewrite.cpp)
target_link_libraries(durable_rewrite PRIVATE core)

# The least a launch can take, beside it in compare-launch-sizes.sh: the
# launch's input and output alone, in a program that starts as the
# launching one does (its C++ runtime linked in).
add_executable(launch_floor ${CMAKE_CURRENT_SOURCE_DIR}/launch_floor.cpp)
target_link_libraries(launch_floor PRIVATE core)
target_link_options(launch_floor PRIVATE -static-libstdc++ -static-libgcc)
