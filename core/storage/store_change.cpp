/*
 * Runs each change to a store file under the store's lock. with_locked_store holds the lock while
 * a body works through LockedStore; change_list builds load, edit and save on top of it, and
 * change_clones and change_groups bind that to one file. Appending, replacing and group changes
 * supply only the edit. Removing a clone touches two files and replacing the settings loads
 * nothing, so both call with_locked_store directly. A body returns only success or an error, so
 * records and lists come out through captured locals.
 */
#include "core/storage/store_change.h"

#include <algorithm>
#include <string>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/models/settings_json.h"
#include "core/platform/file_lock.h"
#include "core/storage/store_files.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

// Whole seconds are shown in seconds and anything else in milliseconds: 2000 gives "2 s", 1500
// gives "1500 ms", 0 gives "0 s".
std::string describe_wait(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

CoreError busy_error(std::chrono::milliseconds wait) {
    return CoreError::io_text("the store is busy: another process kept it locked for " + describe_wait(wait));
}

Result<platform::FileLock> lock_store(const fs::path& root, std::chrono::milliseconds wait) {
    auto lock = platform::lock_exclusive(root / store::lock_file_name, wait, store::store_file_mode);
    if (!lock) {
        // Only a wait that ran out on a held lock becomes the busy message; other failures keep
        // the platform's own error.
        if (platform::is_lock_busy(lock.error())) return unexpected(busy_error(wait));
        return unexpected(CoreError(std::move(lock).error()));
    }
    return std::move(lock).value();
}

// Every value the readers accept can be written back (a non-finite number is
// refused when read), so writing the text cannot fail.
template <class T>
Result<void> save_document(const fs::path& root, std::string_view name, const T& value) {
    // with_locked_store has already made the folders; making them again means a save does not
    // depend on their still being there.
    TRY(store::create_data_folders(root));
    return store::write_store_text(root, name, json::write_document(value, json::Layout::Stored));
}

}  // namespace

// The qualified name picks the free function of clone_store.h. Unqualified, the call would find
// this member, which takes no argument, and not compile.
Result<std::vector<CloneInstance>> LockedStore::load_clones() const { return mirrovane::load_clones(root_); }
Result<std::vector<CloneWorkspaceGroup>> LockedStore::load_groups() const { return mirrovane::load_groups(root_); }
Result<CloneSettings> LockedStore::load_settings() const { return mirrovane::load_settings(root_); }

Result<void> LockedStore::save_clones(const std::vector<CloneInstance>& clones) const {
    return save_document(root_, store::clones_file_name, clones);
}

Result<void> LockedStore::save_groups(const std::vector<CloneWorkspaceGroup>& groups) const {
    return save_document(root_, store::groups_file_name, groups);
}

Result<void> LockedStore::save_settings(const CloneSettings& settings) const {
    return save_document(root_, store::settings_file_name, settings);
}

Result<void> with_locked_store(const fs::path& root, const std::function<Result<void>(const LockedStore&)>& body,
                               std::chrono::milliseconds lock_wait) {
    // The lock file lives in the data root, so the root must exist first.
    TRY(store::create_data_folders(root));
    // A local, so the lock is let go on every way out, after the body's result is ready. The
    // LockedStore handed over holds only the path, not the lock: a body must not keep a copy of it
    // past its own return.
    TRY_ASSIGN(platform::FileLock lock, lock_store(root, lock_wait));
    return body(LockedStore(root));
}

namespace {

// Load afresh, change, save when asked; returns the content as it now stands.
template <class List, class Load, class Save, class Change>
Result<List> change_list(const fs::path& root, Load load, Save save, const Change& change,
                         std::chrono::milliseconds lock_wait) {
    List result;
    auto changed = with_locked_store(
        root,
        [&](const LockedStore& store) -> Result<void> {
            // A failed load ends the call before the edit, so a list that cannot be read is not
            // replaced by a new one.
            TRY_ASSIGN(result, (store.*load)());
            // The edit works on `result` itself, which is also what the caller gets back. A change
            // that returns Keep must therefore leave the list untouched, or the returned list
            // would differ from the file. After an error the half-edited list is dropped.
            TRY_ASSIGN(const StoreWrite write, change(result));
            if (write == StoreWrite::Save) TRY((store.*save)(result));
            return {};
        },
        lock_wait);
    if (!changed) return unexpected(std::move(changed).error());
    return result;
}

// The first match, or end() when there is none. The iterator points into `records`, so it is good
// only until the vector grows or loses an element.
template <class Record>
auto find_by_id(std::vector<Record>& records, const Uuid& id) {
    return std::find_if(records.begin(), records.end(), [&](const Record& record) { return record.id == id; });
}

}  // namespace

Result<std::vector<CloneInstance>> change_clones(const fs::path& root, const ClonesChange& change,
                                                 std::chrono::milliseconds lock_wait) {
    // The list type, the load and the save must belong together; pairing clones with the groups'
    // functions would not compile.
    return change_list<std::vector<CloneInstance>>(root, &LockedStore::load_clones, &LockedStore::save_clones, change,
                                                   lock_wait);
}

Result<std::vector<CloneWorkspaceGroup>> change_groups(const fs::path& root, const GroupsChange& change,
                                                       std::chrono::milliseconds lock_wait) {
    return change_list<std::vector<CloneWorkspaceGroup>>(root, &LockedStore::load_groups, &LockedStore::save_groups,
                                                         change, lock_wait);
}

Result<void> store_append_clone(const fs::path& root, const CloneInstance& clone, std::chrono::milliseconds lock_wait) {
    TRY(change_clones(
        root,
        [&](std::vector<CloneInstance>& clones) -> Result<StoreWrite> {
            // The id is not checked against the list, so the caller brings a new one: of two
            // records with the same id, find_by_id reaches only the first.
            clones.push_back(clone);
            return StoreWrite::Save;
        },
        lock_wait));
    return {};
}

Result<CloneInstance> store_replace_clone(const fs::path& root, const CloneInstance& clone,
                                          const CoreError& if_vanished, std::chrono::milliseconds lock_wait) {
    // A copy, because two of its fields are filled in from the stored record and the result is
    // returned after the lock is gone.
    CloneInstance replacement = clone;
    TRY(change_clones(
        root,
        [&](std::vector<CloneInstance>& clones) -> Result<StoreWrite> {
            const auto stored = find_by_id(clones, clone.id);
            if (stored == clones.end()) return unexpected(if_vanished);
            // If the caller's copy says 4 launches and the file by now says 5, the record is saved
            // with 5.
            replacement.launchCount = stored->launchCount;
            replacement.lastLaunchedAt = stored->lastLaunchedAt;
            *stored = replacement;
            return StoreWrite::Save;
        },
        lock_wait));
    return replacement;
}

namespace {

// Drops every occurrence of `id` from the groups' member lists; true when any
// group lost one.
bool drop_member(std::vector<CloneWorkspaceGroup>& groups, const Uuid& id) {
    bool changed = false;
    for (CloneWorkspaceGroup& group : groups) {
        const auto removed = std::erase(group.cloneIds, id);
        // Earlier hits are carried along instead of returning at the first one, so the groups
        // after it are cleaned too.
        changed = changed || removed > 0;
    }
    return changed;
}

}  // namespace

Result<CloneInstance> store_remove_clone(const fs::path& root, const Uuid& id, const CoreError& if_vanished,
                                         std::chrono::milliseconds lock_wait) {
    CloneInstance removed;
    // One lock spans both files, so no other locked change comes between the clone's removal and
    // the groups' cleaning.
    auto changed = with_locked_store(
        root,
        [&](const LockedStore& store) -> Result<void> {
            TRY_ASSIGN(std::vector<CloneInstance> clones, store.load_clones());
            const auto stored = find_by_id(clones, id);
            if (stored == clones.end()) return unexpected(if_vanished);
            // Moved out before the erase, which destroys or overwrites that element. If the save
            // below fails, the error is returned and this copy is dropped.
            removed = std::move(*stored);
            clones.erase(stored);
            // Saved before the groups are touched: when this fails, the clone is still stored and
            // keeps its group memberships.
            TRY(store.save_clones(clones));
            // The clone is gone once clones.json is saved; a group file that
            // cannot be read or written keeps a stale id, which nothing trips on.
            if (auto groups = store.load_groups(); groups && drop_member(*groups, id))
                ignore_failure(store.save_groups(*groups), "best effort: a stale member id is harmless");
            return {};
        },
        lock_wait);
    if (!changed) return unexpected(std::move(changed).error());
    return removed;
}

Result<std::vector<CloneWorkspaceGroup>> store_put_group(const fs::path& root, const CloneWorkspaceGroup& group,
                                                         std::chrono::milliseconds lock_wait) {
    return change_groups(
        root,
        [&](std::vector<CloneWorkspaceGroup>& groups) -> Result<StoreWrite> {
            const auto stored = find_by_id(groups, group.id);
            // The caller's group is taken whole, member list included; unlike in
            // store_replace_clone, nothing of the stored record is carried over.
            if (stored == groups.end()) groups.push_back(group);
            else *stored = group;
            return StoreWrite::Save;
        },
        lock_wait);
}

Result<std::vector<CloneWorkspaceGroup>> store_remove_group(const fs::path& root, const Uuid& id,
                                                            std::chrono::milliseconds lock_wait) {
    return change_groups(
        root,
        [&](std::vector<CloneWorkspaceGroup>& groups) -> Result<StoreWrite> {
            std::erase_if(groups, [&](const CloneWorkspaceGroup& group) { return group.id == id; });
            return StoreWrite::Save;
        },
        lock_wait);
}

Result<void> store_replace_settings(const fs::path& root, const CloneSettings& settings,
                                    std::chrono::milliseconds lock_wait) {
    // The whole record comes from the caller, so the last save wins; the lock only makes this
    // write take its turn.
    return with_locked_store(
        root, [&](const LockedStore& store) { return store.save_settings(settings); }, lock_wait);
}

}  // namespace mirrovane
