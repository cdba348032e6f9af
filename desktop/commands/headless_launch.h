#pragma once
// Launching a stored clone and recording the launch: the headless launch of a
// shortcut, the launch command and a group's launch all take this one step.

#include <filesystem>
#include <string_view>

#include "core/models/core_error.h"
#include "core/models/status_records.h"

namespace mirrovane::commands {

// Finds the clone named by `query` in the store of `data_root` and starts it.
// The clone runs either way, so a launch that cannot be recorded is dropped.
Result<RuntimeStatus> launch_stored_clone(const std::filesystem::path& data_root, std::string_view query);

// launch_stored_clone in the data root. Every failure is dropped silently: a
// shortcut's launch shows and prints nothing.
void run_headless_launch(std::string_view query);

}  // namespace mirrovane::commands
