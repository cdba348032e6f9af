#pragma once
// Stopping every stored clone: the tray's stop-all item and the stop-all
// command run this one loop.

#include <cstdint>
#include <filesystem>

#include "core/models/core_error.h"

namespace mirrovane::commands {

// Stops every stored clone at once (each running one asked to end before the
// one wait) and returns how many were running and stopped. Only loading
// clones.json can fail; a clone whose stop fails stops none of the others.
Result<std::uint64_t> stop_all_clones(const std::filesystem::path& data_root);

}  // namespace mirrovane::commands
