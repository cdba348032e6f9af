# bench_trees: storage breakdown and profile copy of a generated 10,000-file
# profile in process; its process modes (generate, copy) and trees_size_cli
# (one breakdown per process) serve bench/compare-trees.sh.
mirrovane_bench(trees SOURCES ${CMAKE_CURRENT_LIST_DIR}/trees_bench.cpp LIBS core_launcher)
add_executable(trees_size_cli ${CMAKE_CURRENT_LIST_DIR}/trees_size_cli.cpp)
target_link_libraries(trees_size_cli PRIVATE core_launcher)
# du is a C program that loads libc alone; loading libstdc++ would add its
# relocations to every timed start.
target_link_options(trees_size_cli PRIVATE -static-libstdc++ -static-libgcc)
