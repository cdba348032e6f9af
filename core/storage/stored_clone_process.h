#pragma once
// Starting and stopping a stored clone. An ephemeral clone's wipe (before a
// launch, after a stop) must keep what a delete with data keeps, and the
// folders only the store knows (its own, the profiles root its settings
// name, the other clones' profile folders) are among them: every launch and
// stop of a stored clone goes through here, which hands them to the
// launcher, so that no caller wipes with fewer kept.

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/status_records.h"

namespace mirrovane {

// The clone `query` names in the store of `root`, as find_clone finds it,
// started (launcher::launch_clone) and its launch recorded
// (find_start_and_record). A launch that cannot be recorded is dropped: the
// clone runs either way.
Result<RuntimeStatus> launch_stored_clone(const std::filesystem::path& root, std::string_view query);

// launcher::stop_clone of a clone stored in `root`.
bool stop_stored_clone(const std::filesystem::path& root, const CloneInstance& clone);

// launcher::stop_clones of clones stored in `root`, returned in their order.
std::vector<bool> stop_stored_clones(const std::filesystem::path& root, std::span<const CloneInstance> clones);

// launcher::stop_clone_then of a clone stored in `root`.
Result<void> stop_stored_clone_then(const std::filesystem::path& root, const CloneInstance& clone,
                                    const launcher::StoppedStep& step);

}  // namespace mirrovane
