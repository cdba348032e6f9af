# bench_icon: the default tile, an icon from a 4000 by 3000 JPEG, and the
# Lanczos-3 resize alone; its process modes serve bench/compare-icon.sh.
file(GLOB icon_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icon_*.cpp)
mirrovane_bench(icon SOURCES ${icon_bench_sources} LIBS core_icon)
# It writes its JPEG input with libjpeg itself.
target_link_libraries(bench_icon PRIVATE JPEG::JPEG)
