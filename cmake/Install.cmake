# The installed program and its Debian package. The executable goes to bin/,
# the shell module to a private lib/mirrovane/ (the executable looks there,
# relative to itself, when no module sits beside it), and the menu entry and
# icon to where desktops look for them. `make install` installs under
# CMAKE_INSTALL_PREFIX (/usr/local by default), `make uninstall` removes what
# it installed (the copy of install_manifest.txt the Makefile keeps), and
# `make package` builds the .deb with CPack.

set(install_sources ${CMAKE_SOURCE_DIR}/desktop/install)

# Whoever builds the package names themselves as its maintainer; the default
# names the project, at an address that reaches no one.
set(MIRROVANE_PACKAGE_MAINTAINER "Mirrovane developers <developers@mirrovane.invalid>"
    CACHE STRING "The Debian package's Maintainer: field, \"Name <address>\"")

install(TARGETS mirrovane RUNTIME DESTINATION bin)
if(MIRROVANE_SHELL)
    # A loaded module, not a program: no execute bits.
    install(TARGETS mirrovane-shell
        LIBRARY DESTINATION lib/mirrovane
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${install_sources}/mirrovane.desktop DESTINATION share/applications)
# The embedded application icon is 256 pixels already.
install(FILES ${CMAKE_SOURCE_DIR}/desktop/assets/application_icon.png
    DESTINATION share/icons/hicolor/256x256/apps RENAME mirrovane.png)

# Debian wants the manual page and the changelog compressed without a time
# stamp, so the package's bytes do not change from one build to the next.
# The changelog's newest entry names the project's version and the maintainer.
configure_file(${install_sources}/changelog.in ${CMAKE_BINARY_DIR}/install/changelog @ONLY)
set(compressed_manual ${CMAKE_BINARY_DIR}/install/mirrovane.1.gz)
set(compressed_changelog ${CMAKE_BINARY_DIR}/install/changelog.gz)
add_custom_command(OUTPUT ${compressed_manual} ${compressed_changelog}
    COMMAND sh -c "gzip -9 -n -c '${install_sources}/mirrovane.1' > '${compressed_manual}'"
    COMMAND sh -c "gzip -9 -n -c '${CMAKE_BINARY_DIR}/install/changelog' > '${compressed_changelog}'"
    DEPENDS ${install_sources}/mirrovane.1 ${CMAKE_BINARY_DIR}/install/changelog
    VERBATIM)
add_custom_target(mirrovane_install_documents ALL DEPENDS ${compressed_manual} ${compressed_changelog})
install(FILES ${compressed_manual} DESTINATION share/man/man1)
install(FILES ${compressed_changelog} ${install_sources}/copyright DESTINATION share/doc/mirrovane)

add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/make_install_manifest.txt
        -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
    COMMENT "Removing the files make install installed"
    VERBATIM)

# The Debian package. Its dependencies come from the shared libraries the
# executable and the shell module link (dpkg-shlibdeps, run when the package
# is built: PackageDepends.cmake.in), plus the libraries the program opens
# itself at run time, which no scan can see: the platform layer's lazily
# loaded ones and the tray's indicator library.
function(mirrovane_package_of_library variable soname)
    find_library(library_file NAMES ${soname} NO_CACHE REQUIRED)
    execute_process(COMMAND dpkg-query --search ${library_file}
        OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    string(REGEX MATCH "^([^:, ]+)" found "${owner}")
    if(NOT status EQUAL 0 OR NOT found)
        message(FATAL_ERROR "no Debian package holds ${library_file}, which the program loads at run time")
    endif()
    set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(run_time_packages)
foreach(soname IN ITEMS ${MIRROVANE_ZIP_SONAME} ${MIRROVANE_PNG_SONAME} ${MIRROVANE_JPEG_SONAME}
        ${MIRROVANE_UNICODE_SONAME} ${MIRROVANE_GIO_SONAME} libayatana-appindicator3.so.1)
    mirrovane_package_of_library(package ${soname})
    list(APPEND run_time_packages ${package})
endforeach()
list(REMOVE_DUPLICATES run_time_packages)
# What the program starts: the folder opener.
list(APPEND run_time_packages xdg-utils)
configure_file(${CMAKE_SOURCE_DIR}/cmake/PackageDepends.cmake.in
    ${CMAKE_BINARY_DIR}/install/PackageDepends.cmake.genex @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install/PackageDepends.cmake
    INPUT ${CMAKE_BINARY_DIR}/install/PackageDepends.cmake.genex)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/install/PackageDepends.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirrovane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mirrovane developers")
set(CPACK_PACKAGE_CONTACT "${MIRROVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "isolated clones of installed applications")
set(CPACK_PACKAGE_DESCRIPTION "Mirrovane makes clones of the applications already installed (browsers,
Electron applications, code editors, mail clients, messengers, any native
program) and of web applications, so that several accounts of one
application run side by side. Each clone has its own profile folder, badged
icon and menu entry.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
include(CPack)
