#pragma once
// The one way to change a store file. A change takes the store's exclusive
// lock (waiting up to `lock_wait`, then failing with an IO error saying the
// store is busy), loads the file afresh, applies the caller's change to that
// fresh content by id, saves it and lets go. So a change made by another
// process in between is never written over: no completed change is lost.
//
// The lock covers the load, the change and the save only. Render icons, start
// and stop processes (and wait for a clone's own lock), copy, extract and
// write shortcuts before or after calling in here, and never call in here
// from inside a change (the inner call would wait for the outer one and fail
// as busy).

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/storage/clone_store.h"
#include "core/text/uuid.h"

namespace mirrovane {

// What a change wants done with the content it was given.
enum class StoreWrite {
    Save,  // write the changed content back
    Keep,  // leave the file as it is (nothing to change)
};

// The store files, reachable only while the lock is held. Its loads are the
// plain ones of clone_store.h; its saves are the only writes of the store.
class LockedStore {
public:
    const std::filesystem::path& root() const { return root_; }

    Result<std::vector<CloneInstance>> load_clones() const;
    Result<std::vector<CloneWorkspaceGroup>> load_groups() const;
    Result<CloneSettings> load_settings() const;
    Result<void> save_clones(const std::vector<CloneInstance>& clones) const;
    Result<void> save_groups(const std::vector<CloneWorkspaceGroup>& groups) const;
    Result<void> save_settings(const CloneSettings& settings) const;

private:
    friend Result<void> with_locked_store(const std::filesystem::path&,
                                          const std::function<Result<void>(const LockedStore&)>&,
                                          std::chrono::milliseconds);
    explicit LockedStore(std::filesystem::path root) : root_(std::move(root)) {}

    std::filesystem::path root_;
};

// Makes the data folders, takes the lock, runs `body`, lets go. The body's
// error is returned unchanged. For changes that touch more than one file.
Result<void> with_locked_store(const std::filesystem::path& root,
                               const std::function<Result<void>(const LockedStore&)>& body,
                               std::chrono::milliseconds lock_wait = store_lock_default_wait);

// Loads the list afresh under the lock and hands it to `change`; saves it when
// the change returns Save. An error of the change ends the call, nothing is
// written. Returns the list as it now stands in the file.
using ClonesChange = std::function<Result<StoreWrite>(std::vector<CloneInstance>&)>;
using GroupsChange = std::function<Result<StoreWrite>(std::vector<CloneWorkspaceGroup>&)>;
Result<std::vector<CloneInstance>> change_clones(const std::filesystem::path& root, const ClonesChange& change,
                                                 std::chrono::milliseconds lock_wait = store_lock_default_wait);
Result<std::vector<CloneWorkspaceGroup>> change_groups(const std::filesystem::path& root, const GroupsChange& change,
                                                       std::chrono::milliseconds lock_wait = store_lock_default_wait);

// The changes the lifecycle and the commands make. An operation whose record
// vanished meanwhile (the other process deleted it) fails with `if_vanished`,
// the error the caller reports for a record that was never found.

// Create, duplicate, import: the record goes at the end of the list.
Result<void> store_append_clone(const std::filesystem::path& root, const CloneInstance& clone,
                                std::chrono::milliseconds lock_wait = store_lock_default_wait);

// Update: the first record with the clone's id is replaced in its place. Its
// launch count and last launch stay as stored: that bookkeeping is the
// store's own, so a launch recorded while the caller worked on its copy stays
// counted. Returns the record as stored.
Result<CloneInstance> store_replace_clone(const std::filesystem::path& root, const CloneInstance& clone,
                                          const CoreError& if_vanished,
                                          std::chrono::milliseconds lock_wait = store_lock_default_wait);

// Delete: the first record with `id` leaves clones.json, and every occurrence
// of `id` leaves the groups. groups.json is rewritten only when a group lost
// an id, and a failure to read or write it is ignored (the clone is gone
// either way). Returns the removed record.
Result<CloneInstance> store_remove_clone(const std::filesystem::path& root, const Uuid& id,
                                         const CoreError& if_vanished,
                                         std::chrono::milliseconds lock_wait = store_lock_default_wait);

// Group save: replaces the first group with the group's id in its place, or
// appends it. Returns the list as saved.
Result<std::vector<CloneWorkspaceGroup>> store_put_group(const std::filesystem::path& root,
                                                         const CloneWorkspaceGroup& group,
                                                         std::chrono::milliseconds lock_wait = store_lock_default_wait);

// Group delete: drops every group with `id` and saves, also when none had it.
// Returns the list as saved.
Result<std::vector<CloneWorkspaceGroup>> store_remove_group(
    const std::filesystem::path& root, const Uuid& id, std::chrono::milliseconds lock_wait = store_lock_default_wait);

// Settings save: settings.json is replaced whole (its old content is not
// read, so a broken file can be mended by saving).
Result<void> store_replace_settings(const std::filesystem::path& root, const CloneSettings& settings,
                                    std::chrono::milliseconds lock_wait = store_lock_default_wait);

}  // namespace mirrovane
