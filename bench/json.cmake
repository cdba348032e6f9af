# bench_json: reading and writing a list of 1000 clones in the stored layout
# (the clones.json path) and the compact layout (the page's path), in MB/s.
mirrovane_bench(json SOURCES json_clone_list.cpp LIBS core_foundation)
