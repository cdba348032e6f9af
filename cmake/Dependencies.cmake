# Every dependency is a Debian package found through pkg-config or CMake's own
# modules; nothing is vendored or downloaded during the build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

# The name the dynamic loader knows a shared library by (its SONAME).
function(mirrovane_library_soname variable library_file)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library_file}
        OUTPUT_VARIABLE dump ERROR_VARIABLE dump_errors RESULT_VARIABLE status)
    string(REGEX MATCH "SONAME[ \t]+([^ \t\r\n]+)" found "${dump}")
    if(NOT status EQUAL 0 OR NOT found)
        message(FATAL_ERROR "cannot read the SONAME of ${library_file}: ${dump_errors}")
    endif()
    set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# libzip, libpng, libjpeg and ICU cost milliseconds to map before main, which
# a headless launch cannot afford and never needs: the platform layer loads
# them on first use (core/platform/linux/lazy_*.cpp), so the core takes their
# headers only, and the names the loader finds them by. GIO (the desktop's
# settings, for the dock's favourites) is one of them too: the desktop
# program has it mapped already through the shell, a headless launch never.
set(icu_common_library ${ICU_LINK_LIBRARIES})
list(FILTER icu_common_library INCLUDE REGEX "icuuc")
set(gio_library ${GIO_LINK_LIBRARIES})
list(FILTER gio_library INCLUDE REGEX "libgio-2")
mirrovane_library_soname(MIRROVANE_ZIP_SONAME "${LIBZIP_LINK_LIBRARIES}")
mirrovane_library_soname(MIRROVANE_PNG_SONAME "${PNG_LIBRARY}")
mirrovane_library_soname(MIRROVANE_JPEG_SONAME "${JPEG_LIBRARY}")
mirrovane_library_soname(MIRROVANE_UNICODE_SONAME "${icu_common_library}")
mirrovane_library_soname(MIRROVANE_GIO_SONAME "${gio_library}")
set(MIRROVANE_LAZY_LIBRARY_DEFINITIONS
    MIRROVANE_ZIP_LIBRARY="${MIRROVANE_ZIP_SONAME}"
    MIRROVANE_PNG_LIBRARY="${MIRROVANE_PNG_SONAME}"
    MIRROVANE_JPEG_LIBRARY="${MIRROVANE_JPEG_SONAME}"
    MIRROVANE_UNICODE_LIBRARY="${MIRROVANE_UNICODE_SONAME}"
    MIRROVANE_GIO_LIBRARY="${MIRROVANE_GIO_SONAME}")

add_library(mirrovane_deps INTERFACE)
target_include_directories(mirrovane_deps SYSTEM INTERFACE
    $<TARGET_PROPERTY:PkgConfig::ICU,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PkgConfig::LIBZIP,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PNG::PNG,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:JPEG::JPEG,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PkgConfig::GIO,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(mirrovane_deps INTERFACE ZLIB::ZLIB Threads::Threads)
add_library(mirrovane::deps ALIAS mirrovane_deps)
