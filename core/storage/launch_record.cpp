#include "core/storage/launch_record.h"

#include <optional>
#include <string>
#include <vector>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/storage/clone_list_text.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

// The clone a query names in a list this process read, with what its record
// needs: the pass that found it by id, or the list a find by name read whole.
struct FoundClone {
    CloneInstance clone;
    std::optional<store::CloneListScan> scan;
    std::vector<CloneInstance> clones;
};

Result<FoundClone> find_in_text(const std::optional<std::string_view>& text, const CloneQuery& query) {
    const auto not_matched = [&] { return unexpected(CoreError::clone_not_matched(std::string(query.text))); };
    if (!text) return not_matched();
    FoundClone found;
    if (query.id) {
        TRY_ASSIGN(store::CloneListScan scan, store::scan_clone_list(*text, *query.id, store::ListCheck::Written));
        if (!scan.clone) return not_matched();
        found.clone = *scan.clone;
        found.scan = std::move(scan);
        return found;
    }
    auto clones = json::read_document<std::vector<CloneInstance>>(*text);
    if (!clones) return unexpected(CoreError(std::move(clones).error()));
    found.clones = std::move(clones).value();
    const CloneInstance* match = find_in_clones(found.clones, query);
    if (!match) return not_matched();
    found.clone = *match;
    return found;
}

// The launch of the clone found in `text` written at `now`, under the lock.
// Every byte written is the writer's or one of `text`, which this process
// holds in its own memory and the scan took as the full load takes it, so
// what is saved is a whole list that load reads again.
Result<void> record_found_launch(const LockedStore& store, std::string_view text, FoundClone& found,
                                 const Timestamp& now) {
    if (!found.scan) {
        // A find by name read the list whole: it is counted and saved.
        for (CloneInstance& clone : found.clones) {
            if (clone.id != found.clone.id) continue;
            store::count_launch(clone, now);
            return store.save_clones(found.clones);
        }
        return {};
    }
    TRY_ASSIGN(const std::optional<store::LaunchedList> launched, store::launched_list(text, *found.scan, now));
    if (!launched) return {};
    const std::string_view pieces[] = {launched->before, launched->written, launched->after};
    return store::write_store_text(store.root(), store::clones_file_name, pieces);
}

fs::path clones_file(const fs::path& root) { return root / store::clones_file_name; }

// The launch of `id` recorded in the list as it now stands, under the lock.
Result<void> record_in_list_as_stored(const LockedStore& store, const Uuid& id) {
    TRY_ASSIGN(const std::optional<std::string> text, store::read_store_text(clones_file(store.root())));
    if (!text) return {};
    TRY_ASSIGN(store::CloneListScan scan, store::scan_clone_list(*text, id, store::ListCheck::Written));
    if (!scan.clone) return {};
    FoundClone found{*scan.clone, std::move(scan), {}};
    return record_found_launch(store, *text, found, now_utc());
}

}  // namespace

Result<void> record_clone_launch(const fs::path& root, const Uuid& id, std::chrono::milliseconds lock_wait) {
    return with_locked_store(
        root, [&](const LockedStore& store) { return record_in_list_as_stored(store, id); }, lock_wait);
}

Result<void> find_start_and_record(const fs::path& root, std::string_view query,
                                   const std::function<Result<void>(const CloneInstance&)>& start) {
    const CloneQuery parsed = read_clone_query(query);
    // Read into this process's own memory: another program may rewrite the
    // file in place (a copy over it) while the launch works on what it read.
    TRY_ASSIGN(const std::optional<store::StoreText> read, store::read_store_text_kept_open(clones_file(root)));
    std::optional<std::string_view> text;
    if (read) text = read->text;
    TRY_ASSIGN(FoundClone found, find_in_text(text, parsed));
    // The store stays free while the clone starts, which may wait long for
    // the clone's own lock.
    TRY(start(found.clone));
    const auto record = [&](const LockedStore& store) -> Result<void> {
        // A list that another writer replaced since the find is changed as
        // it now stands; the one the find read is not read again.
        TRY_ASSIGN(const bool unchanged, store::store_file_unchanged(clones_file(root), *read));
        if (unchanged) return record_found_launch(store, *text, found, now_utc());
        return record_in_list_as_stored(store, found.clone.id);
    };
    ignore_failure(with_locked_store(root, record),
                   "best effort: the clone runs; only its last-launched time stays old");
    return {};
}

}  // namespace mirrovane
