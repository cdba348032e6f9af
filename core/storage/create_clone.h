#pragma once
// Making a new clone from a create request: its id and names, what it starts
// and how, its profile folder, badged icons, folder set and shortcuts, and
// finally its record at the end of clones.json.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/text/uuid.h"

namespace mirrovane {

// The profile folder passes check_chosen_profile_folder, and an ephemeral
// clone's check_ephemeral_profile_folder, before anything is made. Answers
// the record as stored. Nothing made before a failing step is undone (files
// left behind carry an id no record has); the clone is listed only when
// everything else succeeded.
Result<CloneInstance> create_clone(const std::filesystem::path& root, CloneCreateSpec request);

// A new clone's window class and application id:
// "mirrovane-<slug>-<first 8 digits of the id>".
std::string new_clone_window_class(std::string_view slug, const Uuid& id);

// The steps that finish every new clone, whatever its record was made from:
// its badged icons as "<id>.png" and "<id>.ico" in the data root's icon
// folder, its folder set, its shortcuts (the desktop one when asked) and its
// pin when asked, then its record appended to the store. The data folders
// are made beforehand (store::create_data_folders), so the icon folder gets its
// private mode. Answers the record as stored.
Result<CloneInstance> finish_new_clone(const std::filesystem::path& root, CloneInstance clone, bool desktop_shortcut,
                                       bool pin);

}  // namespace mirrovane
