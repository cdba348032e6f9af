#pragma once
// Libraries the core loads on first use instead of at program start. Mapping
// them costs milliseconds before main runs, and a shortcut's headless launch
// needs none of them. A module that has a failure path of its own checks first
// and turns a library that cannot be loaded into its usual error; calling into
// one anyway ends the program with a message that names the library.

#include <optional>
#include <string>

namespace mirrovane::platform {

enum class LazyLibrary {
    Zip,      // clone archives
    Png,      // PNG pictures
    Jpeg,     // JPEG pictures
    Unicode,  // case mapping and character properties
    Gio,      // the desktop's settings (the dock's favourites)
};

// Loads the library unless it is loaded already. Nothing when it can be used,
// else the loader's reason, which names the library's file.
std::optional<std::string> lazy_library_failure(LazyLibrary library);

}  // namespace mirrovane::platform
