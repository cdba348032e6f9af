# bench_icon: the default tile, an icon from a 4000 by 3000 JPEG, and the
# Lanczos-3 resize alone; its process modes serve bench/compare-icon.sh.
# Its JPEG input is written by the icon tests' fixture writer, on libjpeg itself.
mirrovane_bench(icon SOURCES icon_bench.cpp ${CMAKE_SOURCE_DIR}/tests/icon/icon_test_support.cpp LIBS core_icon)
target_link_libraries(bench_icon PRIVATE JPEG::JPEG)
