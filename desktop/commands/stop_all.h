#pragma once
// Stopping every stored clone: the tray's stop-all item and the stop-all
// command run this one loop.

#include <cstdint>
#include <filesystem>

#include "core/models/core_error.h"

namespace mirrovane::commands {

// Calls stop_clone on each stored clone, in stored order, one after the
// other, and answers how many were running and stopped. Only loading
// clones.json can fail; a clone whose stop fails never ends the loop.
Result<std::uint64_t> stop_all_clones(const std::filesystem::path& data_root);

}  // namespace mirrovane::commands
