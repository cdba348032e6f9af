# The clone store's steps on a headless launch: load, find, record, save.
mirrovane_bench(store SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp LIBS core_storage)
