#pragma once
// Making a new clone from a create request: its id and names, what it starts
// and how, its profile folder, badged icons, folder set and shortcuts, and
// finally its record at the end of clones.json.

#include <filesystem>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"

namespace mirrovane {

// Answers the record as stored. Nothing made before a failing step is undone
// (files left behind carry an id no record has); the clone is listed only
// when everything else succeeded.
Result<CloneInstance> create_clone(const std::filesystem::path& root, CloneCreateSpec request);

}  // namespace mirrovane
