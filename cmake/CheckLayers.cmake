# Fails when a file of the core includes a layer above its own, so the layers
# cannot grow a cycle or an upward arrow unnoticed. Run as
#   cmake -DCORE_DIR=<source>/core -P CheckLayers.cmake
# (the build runs it before any core library). Each layer lists what it may
# include; `base` is the files directly in core/.
cmake_minimum_required(VERSION 3.25)
set(allowed_base base)
set(allowed_platform base platform)
set(allowed_text base platform text)
set(allowed_json base platform text json)
set(allowed_models base platform text json models)
set(allowed_launcher base platform text json models launcher)
set(allowed_icon base platform text json models icon)
set(allowed_storage base platform text json models launcher icon storage)

if(NOT CORE_DIR)
    message(FATAL_ERROR "CheckLayers.cmake needs -DCORE_DIR=<the core's folder>")
endif()

# The layer of a path below core/ ("platform/files.h" is platform,
# "result.h" is base), or "" for a folder that is no layer.
function(layer_of relative variable)
    if(relative MATCHES "^([^/]+)/")
        set(layer ${CMAKE_MATCH_1})
        if(NOT DEFINED allowed_${layer})
            set(layer "")
        endif()
    else()
        set(layer base)
    endif()
    set(${variable} ${layer} PARENT_SCOPE)
endfunction()

# The operating system's own headers, which only a backend of the platform
# (core/platform/linux/, later win32/) includes: the platform's interface and
# everything above it read the same on every system.
set(system_headers "unistd|fcntl|dlfcn|dirent|spawn|signal|pwd|pthread|poll|termios|windows|sys/[a-z_]+")

# Scanning every file (not a list) is the point: a new file is checked too.
file(GLOB_RECURSE files RELATIVE ${CORE_DIR} ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp)
set(faults)
foreach(file IN LISTS files)
    layer_of(${file} own)
    if(own STREQUAL "")
        list(APPEND faults "core/${file}: its folder is no layer of the core (add it to cmake/CheckLayers.cmake)")
        continue()
    endif()
    if(NOT file MATCHES "^platform/[^/]+/")
        file(STRINGS ${CORE_DIR}/${file} system_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<(${system_headers})\\.h>")
        foreach(line IN LISTS system_includes)
            string(STRIP "${line}" line)
            list(APPEND faults "core/${file}: ${line} (only a backend of the platform includes the system's headers)")
        endforeach()
    endif()
    file(STRINGS ${CORE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        if(NOT included MATCHES "^core/(.+)")
            list(APPEND faults "core/${file}: includes \"${included}\" (the core includes only its own files, by their path from the source root)")
            continue()
        endif()
        layer_of(${CMAKE_MATCH_1} target)
        if(target STREQUAL "" OR NOT target IN_LIST allowed_${own})
            list(JOIN allowed_${own} ", " may)
            list(APPEND faults "core/${file}: includes \"${included}\", but ${own} may include only ${may}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The core's includes break its layers:\n  ${text}")
endif()
