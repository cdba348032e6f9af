#pragma once
// What a stop shares with a launch (clone_process.h declares the stops).

#include "core/launcher/profile_folders.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"

namespace mirrovane::launcher {

// An ephemeral clone's last run goes under the rules of a delete with data,
// the folders only the store knows included, with its short temporary folder.
Result<void> wipe_last_run(const CloneInstance& clone, const KeptFolderSource& kept_by_store);

}  // namespace mirrovane::launcher
