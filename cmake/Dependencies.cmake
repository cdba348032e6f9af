# Every dependency is a Debian package found through pkg-config or CMake's own
# modules; nothing is vendored or downloaded during the build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

add_library(mirrovane_deps INTERFACE)
target_link_libraries(mirrovane_deps INTERFACE
    PkgConfig::ICU PkgConfig::LIBZIP PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads)
add_library(mirrovane::deps ALIAS mirrovane_deps)
