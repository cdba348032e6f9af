# bench_launch: launching a clone (plan, spawn, process-id record) against a
# bare posix_spawn of the same program, in one run, with both medians and
# their difference; the store's share of a launch (load the clones, find one,
# record the launch, save) is a file of its own beside these.
mirrovane_bench(launch SOURCES launch_main.cpp launch_spawn.cpp launch_store.cpp LIBS core)
