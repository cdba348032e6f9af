# One version for the whole program, set by project(): the commands' app
# information and the shell's identity read it from the compile definition
# below, and the page's package files must say the same, so a version raised
# in one place only fails the configure step instead of shipping two numbers.
add_compile_definitions(MIRROVANE_VERSION="${PROJECT_VERSION}")

file(READ ${CMAKE_SOURCE_DIR}/frontend/package.json page_package)
file(READ ${CMAKE_SOURCE_DIR}/frontend/package-lock.json page_lock)
string(JSON page_version GET "${page_package}" version)
string(JSON page_lock_version GET "${page_lock}" version)
string(JSON page_lock_root_version GET "${page_lock}" packages "" version)
foreach(found IN ITEMS "${page_version}" "${page_lock_version}" "${page_lock_root_version}")
    if(NOT found STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "frontend/package.json and package-lock.json give the version ${page_version}, "
            "${page_lock_version} and ${page_lock_root_version}; the project's version is ${PROJECT_VERSION}")
    endif()
endforeach()
