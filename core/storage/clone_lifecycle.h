#pragma once
// A stored clone through the rest of its life: an edited record stored and
// everything derived from it rebuilt, a duplicate made through creation, and
// deletion with its shortcuts, pin, icons and group memberships. None of
// these undoes earlier steps when a later one fails; each writes the store
// once, at its end, through the store's locked change, and an operation whose
// record vanished meanwhile fails as if it had never been found.

#include <filesystem>

#include "core/launcher/profile_folders.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/models/status_records.h"
#include "core/text/uuid.h"

namespace mirrovane {

// What a removal of `clone`'s profile folder must leave standing beside the
// program's own folders: the data root, its icons folder, the profiles root
// the settings name and every other stored clone's profile folder. A launch
// and a stop of a stored clone keep them too (stored_clone_process.h).
Result<std::vector<launcher::KeptFolder>> store_kept_folders(const std::filesystem::path& root,
                                                             const CloneInstance& clone);

// Whether `folder` may be a clone's profile folder, named by hand or made
// under the profiles root: OperationFailed "Profile folder '<folder>' was
// refused: <why>" when it is not absolute or every removal keeps it (the
// file system's root, the home and the folders above it, the data root, its
// icons folder, the XDG folders, the profiles roots). Any other folder of
// the person's own may be a clone's that is not ephemeral.
Result<void> check_chosen_profile_folder(const std::filesystem::path& root, const std::string& folder);

// Whether `folder` may be the profiles root of the settings: OperationFailed
// "Profiles root '<folder>' was refused: <why>" under the same rules, the
// default profiles root allowed.
Result<void> check_profiles_root(const std::filesystem::path& root, const std::string& folder);

// Whether the edit makes the clone wipe a folder it did not wipe before: it
// becomes ephemeral, or an ephemeral clone gets another profile folder.
bool wipes_a_new_folder(const CloneInstance& original, const CloneInstance& edited);

// Whether `clone`'s profile folder may be an ephemeral clone's, which is
// wiped at every launch and stop: it must be a folder the wipe would take
// (OperationFailed naming what it is or holds, or the removal's own
// refusal) and hold nothing but the program's own folder set
// (OperationFailed naming the folder and what else it holds).
Result<void> check_ephemeral_profile_folder(const std::filesystem::path& root, const CloneInstance& clone);

// Stores the edited record in its place and rebuilds its folder set
// (wiped first, after stopping the clone, when `reset_data`), icons and
// shortcuts. An edit that gives the clone another folder passes
// check_chosen_profile_folder first, and one that wipes a new folder
// check_ephemeral_profile_folder.
// Returns the record as stored.
Result<CloneInstance> update_and_rebuild_clone(const std::filesystem::path& root, CloneInstance edited,
                                               bool reset_data);

// The create request a duplicate of `source` is made from.
CloneCreateSpec duplicate_request(const CloneInstance& source, const CloneSettings& settings);

// A new clone made from the stored clone `id`; with `copy_data` its profile
// tree is copied over the new clone's folder set. Returns the new record.
Result<CloneInstance> duplicate_clone_record(const std::filesystem::path& root, const Uuid& id, bool copy_data);

// Removes the clone and returns its disk use as measured before anything
// was removed.
Result<StorageBreakdown> delete_clone(const std::filesystem::path& root, const Uuid& id, bool delete_profile_data);

}  // namespace mirrovane
