#pragma once
// A stored clone through the rest of its life: an edited record stored and
// everything derived from it rebuilt, a duplicate made through creation, and
// deletion with its shortcuts, pin, icons and group memberships. None of the
// three undoes earlier steps when a later one fails; each writes the store
// once, at its end, through the store's locked change, and an operation whose
// record vanished meanwhile fails as if it had never been found.

#include <filesystem>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/models/status_records.h"
#include "core/text/uuid.h"

namespace mirrovane {

// Stores the edited record in its place and rebuilds its folder set
// (wiped first, after stopping the clone, when `reset_data`), icons and
// shortcuts. Answers the record as stored.
Result<CloneInstance> update_and_rebuild_clone(const std::filesystem::path& root, CloneInstance edited,
                                               bool reset_data);

// The create request a duplicate of `source` is made from.
CloneCreateSpec duplicate_request(const CloneInstance& source, const CloneSettings& settings);

// A new clone made from the stored clone `id`; with `copy_data` its profile
// tree is copied over the new clone's folder set. Answers the new record.
Result<CloneInstance> duplicate_clone_record(const std::filesystem::path& root, const Uuid& id, bool copy_data);

// Removes the clone and answers its disk use as measured before anything
// was removed.
Result<StorageBreakdown> delete_clone(const std::filesystem::path& root, const Uuid& id, bool delete_profile_data);

}  // namespace mirrovane
