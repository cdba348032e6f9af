# bench_json: reading and writing a list of 1000 clones in the stored layout
# (the clones.json path) and the compact layout (the page's path), in MB/s.
file(GLOB json_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/json_*.cpp)
mirrovane_bench(json SOURCES ${json_bench_sources} LIBS core_foundation)
