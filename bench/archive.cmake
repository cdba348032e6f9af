# bench_archive: export and import of a 20 MiB profile in process; its
# process modes serve bench/compare-archive.sh.
mirrovane_bench(archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp LIBS core_storage)
