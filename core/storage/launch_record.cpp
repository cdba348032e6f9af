#include "core/storage/launch_record.h"

#include <optional>
#include <string>
#include <vector>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/platform/files.h"
#include "core/storage/clone_list_text.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

// The clone a query names in the list as read under the lock, with what its
// record needs: the pass that found it by id, or the list a find by name
// read whole.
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

Result<std::optional<std::string>> read_clones_text(const LockedStore& store) {
    return store::read_store_text(store.root() / store::clones_file_name);
}

}  // namespace

Result<void> record_clone_launch(const fs::path& root, const Uuid& id, std::chrono::milliseconds lock_wait) {
    return with_locked_store(
        root,
        [&](const LockedStore& store) -> Result<void> {
            TRY_ASSIGN(const std::optional<std::string> text, read_clones_text(store));
            if (!text) return {};
            TRY_ASSIGN(store::CloneListScan scan, store::scan_clone_list(*text, id, store::ListCheck::Written));
            if (!scan.clone) return {};
            FoundClone found{*scan.clone, std::move(scan), {}};
            return record_found_launch(store, *text, found, now_utc());
        },
        lock_wait);
}

Result<void> find_start_and_record(const fs::path& root, std::string_view query,
                                   const std::function<Result<void>(const CloneInstance&)>& start) {
    const CloneQuery parsed = read_clone_query(query);
    std::optional<CloneInstance> started_apart;
    const std::optional<Result<void>> under_lock =
        with_store_if_unlocked(root, [&](const LockedStore& store) -> Result<void> {
            TRY_ASSIGN(const std::optional<platform::MappedFile> mapped,
                       store::map_store_text(store.root() / store::clones_file_name));
            std::optional<std::string_view> text;
            if (mapped) text = mapped->text();
            TRY_ASSIGN(FoundClone found, find_in_text(text, parsed));
            // A clone whose data is wiped first is started with the store
            // free, and its launch recorded apart.
            if (found.clone.eraseDataOnExit) {
                started_apart = std::move(found.clone);
                return {};
            }
            TRY(start(found.clone));
            ignore_failure(record_found_launch(store, *text, found, now_utc()),
                           "best effort: the clone runs; only its last-launched time stays old");
            return {};
        });
    if (under_lock && !started_apart) return *under_lock;
    if (!started_apart) {
        TRY_ASSIGN(started_apart, find_clone(root, parsed));
    }
    TRY(start(*started_apart));
    ignore_failure(record_clone_launch(root, started_apart->id),
                   "best effort: the clone runs; only its last-launched time stays old");
    return {};
}

}  // namespace mirrovane
