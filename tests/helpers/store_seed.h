#pragma once
// Fills a test's store the way the program writes it: through the store's
// locked change, whole lists at a time.

#include <filesystem>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/settings_records.h"
#include "core/storage/store_change.h"

namespace mirrovane::testing {

inline Result<void> store_clones(const std::filesystem::path& root, std::vector<CloneInstance> clones) {
    return with_locked_store(root, [&](const LockedStore& store) { return store.save_clones(clones); });
}

inline Result<void> store_groups(const std::filesystem::path& root, std::vector<CloneWorkspaceGroup> groups) {
    return with_locked_store(root, [&](const LockedStore& store) { return store.save_groups(groups); });
}

inline Result<void> store_settings(const std::filesystem::path& root, const CloneSettings& settings) {
    return store_replace_settings(root, settings);
}

}  // namespace mirrovane::testing
