#pragma once
// Tells from a program's name, executable path and application id which engine
// it is built on and how a clone of it is best isolated.

#include <string_view>

#include "core/launcher/installed_app.h"

namespace mirrovane::launcher {

// The given texts are copied unchanged into the result. Reads the file system
// only to look for Electron's files beside the executable; never fails.
InstalledApp classify_app(std::string_view name, std::string_view executable_path, std::string_view application_id);

}  // namespace mirrovane::launcher
