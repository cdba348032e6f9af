#pragma once
// Showing a folder in the person's file manager.

#include <filesystem>

#include "core/errors.h"
#include "core/result.h"

namespace mirrovane::platform {

// Starts the desktop's opener (xdg-open) with the absolute folder as its only
// argument, detached and without a shell, and does not wait for it. The
// error is the system's when the opener cannot be started.
Expected<void, IoError> open_folder_in_file_manager(const std::filesystem::path& folder);

}  // namespace mirrovane::platform
