#pragma once
// Making a new clone from a create request: its id and names, what it starts
// and how, its profile folder, badged icons, folder set and shortcuts, and
// finally its record at the end of clones.json.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/storage/unfinished_clone.h"
#include "core/text/uuid.h"

namespace mirrovane {

// What a new clone's making does between its folder set and its record,
// into the folder its profile is being built in: a duplicate's copy of its
// source's data.
using ProfileFill = std::function<Result<void>(const std::filesystem::path& build_folder)>;

// The profile folder passes check_chosen_profile_folder, and an ephemeral
// clone's check_ephemeral_profile_folder, before anything is made. Returns
// the record as stored. Nothing made before a failing step is undone (files
// left behind carry an id no record has); the clone is listed only when
// everything else succeeded. Until then the making is marked as unfinished
// (unfinished_clone.h), and it first removes what makers that ended before
// finishing left.
Result<CloneInstance> create_clone(const std::filesystem::path& root, CloneCreateSpec request);
// The same with `fill` run before the record is stored. A fill that fails
// does not keep the clone from being stored: its error is returned once the
// clone is.
Result<CloneInstance> create_clone(const std::filesystem::path& root, CloneCreateSpec request, const ProfileFill& fill);

// A new clone's window class and application id:
// "mirrovane-<slug>-<first 8 digits of the id>".
std::string new_clone_window_class(std::string_view slug, const Uuid& id);

// The steps that finish every new clone, whatever its record was made from:
// its badged icons as "<id>.png" and "<id>.ico" in the data root's icon
// folder, its folder set, its shortcuts (the desktop one when asked) and its
// pin when asked, `fill` when given, then its profile put in place and its
// record appended to the store, which ends `making`. The data folders
// are made beforehand (store::create_data_folders), so the icon folder gets its
// private mode. Returns the record as stored.
Result<CloneInstance> finish_new_clone(const std::filesystem::path& root, UnfinishedClone& making, CloneInstance clone,
                                       bool desktop_shortcut, bool pin, const ProfileFill& fill = {});

}  // namespace mirrovane
