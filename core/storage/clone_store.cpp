#include "core/storage/clone_store.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/models/settings_json.h"
#include "core/platform/files.h"
#include "core/platform/thread.h"
#include "core/storage/clone_store_text.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

template <class T>
Result<T> read_store_document(std::string_view text) {
    auto read = json::read_document<T>(text);
    if (!read) return unexpected(CoreError(std::move(read).error()));
    return std::move(read).value();
}

}  // namespace

namespace {

// clones.json as this process last read it, with the list it gave. The
// desktop program reads the same file again and again (every list, every
// change reads it afresh), and the same bytes always give the same list: such
// a read keeps the bytes' check and skips the parse. A one-shot process turns
// it off, so that it never copies a list in and out for nothing. Nothing
// before the first parse, so that an empty file is never taken for a
// remembered empty text.
struct LastClones {
    std::mutex mutex;
    bool kept = true;
    std::optional<std::string> text;
    std::vector<CloneInstance> clones;
};

// Never destroyed: freeing a hundred records on the way out would only add
// to the end of every process.
LastClones& last_clones() {
    static LastClones* const last = new LastClones;
    return *last;
}

Result<std::vector<CloneInstance>> clones_from_text(std::string text) {
    LastClones& last = last_clones();
    {
        const std::lock_guard lock(last.mutex);
        if (!last.kept) return read_store_document<std::vector<CloneInstance>>(text);
        if (last.text && *last.text == text) return last.clones;
    }
    TRY_ASSIGN(std::vector<CloneInstance> clones, read_store_document<std::vector<CloneInstance>>(text));
    const std::lock_guard lock(last.mutex);
    if (!last.kept) return clones;
    last.text = std::move(text);
    last.clones = clones;
    return clones;
}

// The list a one-shot process found its clone in by id, with where the record
// lies: its launch, recorded moments later, finds the same bytes under the
// lock and needs no second scan. Taken by that one use.
struct FoundInText {
    std::mutex mutex;
    std::optional<std::string> text;
    Uuid id;
    store::StoredCloneLocation location;
};

FoundInText& found_in_text() {
    static FoundInText* const found = new FoundInText;
    return *found;
}

bool keeps_last_clone_list() {
    LastClones& last = last_clones();
    const std::lock_guard lock(last.mutex);
    return last.kept;
}

}  // namespace

void keep_last_clone_list(bool keep) {
    LastClones& last = last_clones();
    const std::lock_guard lock(last.mutex);
    last.kept = keep;
    if (keep) return;
    last.text.reset();
    last.clones = {};
}

Result<std::vector<CloneInstance>> load_clones(const fs::path& root) {
    TRY_ASSIGN(std::optional<std::string> text, store::read_store_text(root / store::clones_file_name));
    if (!text) return std::vector<CloneInstance>();
    return clones_from_text(std::move(*text));
}

Result<std::vector<CloneWorkspaceGroup>> load_groups(const fs::path& root) {
    TRY_ASSIGN(const std::optional<std::string> text, store::read_store_text(root / store::groups_file_name));
    if (!text) return std::vector<CloneWorkspaceGroup>();
    return read_store_document<std::vector<CloneWorkspaceGroup>>(*text);
}

Result<CloneSettings> load_settings(const fs::path& root) {
    TRY_ASSIGN(const std::optional<std::string> text, store::read_store_text(root / store::settings_file_name));
    if (!text) return default_clone_settings();
    return read_store_document<CloneSettings>(*text);
}

CloneSettings settings_or_default(const Result<CloneSettings>& loaded) {
    return loaded ? loaded.value() : default_clone_settings();
}

namespace {

const CloneInstance* find_by_id(const std::vector<CloneInstance>& clones, const Uuid& id) {
    const auto found =
        std::find_if(clones.begin(), clones.end(), [&](const CloneInstance& clone) { return clone.id == id; });
    return found == clones.end() ? nullptr : &*found;
}

// The first clone whose lowered name is the lowered query; failing that, the
// one clone whose lowered name contains it or whose id text begins with it
// (none when several do). Names are lowered whole, so the final-sigma rule
// sees the whole name.
const CloneInstance* find_by_name(const std::vector<CloneInstance>& clones, std::string_view query) {
    const std::string lowered_query = text::to_lower(query);
    std::vector<std::string> lowered_names;
    lowered_names.reserve(clones.size());
    for (const CloneInstance& clone : clones) {
        lowered_names.push_back(text::to_lower(clone.name));
        if (lowered_names.back() == lowered_query) return &clone;
    }
    const CloneInstance* candidate = nullptr;
    for (std::size_t index = 0; index < clones.size(); ++index) {
        const bool matches = lowered_names[index].find(lowered_query) != std::string::npos ||
                             uuid_to_string(clones[index].id).starts_with(lowered_query);
        if (!matches) continue;
        if (candidate) return nullptr;
        candidate = &clones[index];
    }
    return candidate;
}

// The record of `id` read alone from a text in the program's own layout,
// with where it lies (clone_store_text.h says what the scan checks). Nothing
// when the text is in another layout or its record does not read alone: the
// whole list decides then. A text in the layout without the id matches nothing.
struct LocatedClone {
    CloneInstance clone;
    store::StoredCloneLocation location;
};

Result<std::optional<LocatedClone>> read_located_clone(std::string_view text, const Uuid& id, std::string_view query) {
    const store::StoredCloneScan scan = store::scan_stored_clones(text, id);
    if (scan.in_stored_layout && !scan.location) return unexpected(CoreError::clone_not_matched(std::string(query)));
    if (!scan.location) return std::optional<LocatedClone>();
    auto clone = json::read_document<CloneInstance>(
        text.substr(scan.location->record_begin, scan.location->record_end - scan.location->record_begin));
    if (!clone) return std::optional<LocatedClone>();
    return std::optional<LocatedClone>(LocatedClone{std::move(clone).value(), *scan.location});
}

}  // namespace

Result<CloneInstance> find_clone(const fs::path& root, std::string_view query) {
    TRY_ASSIGN(std::optional<std::string> text, store::read_store_text(root / store::clones_file_name));
    const std::string_view trimmed = text::trim(query);
    // A query that reads as a UUID names an id; names are not consulted.
    const auto id = parse_uuid(trimmed);
    if (text && id) {
        // A list in the program's own layout is searched without reading it whole.
        TRY_ASSIGN(std::optional<LocatedClone> located, read_located_clone(*text, *id, trimmed));
        if (located) {
            if (!keeps_last_clone_list()) {
                FoundInText& found = found_in_text();
                const std::lock_guard lock(found.mutex);
                found.text = std::move(*text);
                found.id = *id;
                found.location = located->location;
            }
            return std::move(located->clone);
        }
    }
    std::vector<CloneInstance> clones;
    if (text) {
        TRY_ASSIGN(clones, clones_from_text(std::move(*text)));
    }
    const CloneInstance* found = id ? find_by_id(clones, *id) : find_by_name(clones, trimmed);
    if (!found) return unexpected(CoreError::clone_not_matched(std::string(trimmed)));
    return *found;
}

namespace {

void count_launch(CloneInstance& clone, const Timestamp& now) {
    if (clone.launchCount < std::numeric_limits<std::uint64_t>::max()) ++clone.launchCount;
    clone.lastLaunchedAt = now;
}

}  // namespace

Result<void> record_clone_launch(const fs::path& root, const Uuid& id, std::chrono::milliseconds lock_wait) {
    return with_locked_store(
        root,
        [&](const LockedStore& store) -> Result<void> {
            const fs::path file = store.root() / store::clones_file_name;
            // What this process's find of the clone read, if it read the list
            // in the program's layout: the same bytes need no second scan.
            std::optional<std::string> found_text;
            store::StoredCloneLocation found_location;
            {
                FoundInText& found = found_in_text();
                const std::lock_guard lock(found.mutex);
                if (found.text && found.id == id) {
                    found_text = std::move(found.text);
                    found_location = found.location;
                }
                found.text.reset();
            }
            // The file is read afresh either way; when it still holds the
            // found bytes, they are the text and no second copy is made.
            bool unchanged = false;
            if (found_text) {
                TRY_ASSIGN(unchanged, store::store_file_holds(file, *found_text));
            }
            std::optional<std::string> text;
            if (unchanged) {
                text = std::move(found_text);
            } else {
                TRY_ASSIGN(text, store::read_store_text(file));
            }
            if (!text) return {};
            const Timestamp now = now_utc();
            // A list in the program's own layout changes in its text: the
            // record's two launch members are written anew, every other byte
            // is copied, which is what a whole load and save would give.
            const std::optional<store::StoredTextChange> change =
                unchanged ? store::launch_change_at(*text, found_location, now)
                          : store::launch_change_in_text(*text, id, now);
            if (change) {
                const std::string_view whole = *text;
                const std::string_view pieces[] = {whole.substr(0, change->begin), change->replacement,
                                                   whole.substr(change->end)};
                return store::write_store_text(store.root(), store::clones_file_name, pieces);
            }
            TRY_ASSIGN(std::vector<CloneInstance> clones, clones_from_text(std::move(*text)));
            const auto clone = std::find_if(clones.begin(), clones.end(),
                                            [&](const CloneInstance& stored) { return stored.id == id; });
            if (clone == clones.end()) return {};
            count_launch(*clone, now);
            return store.save_clones(clones);
        },
        lock_wait);
}

namespace {

// The clone a query names in a text read under the lock, with what the
// record of its launch can reuse: where the record lies when the text is in
// the stored layout, else the list the text gave.
struct FoundClone {
    CloneInstance clone;
    std::optional<store::StoredCloneLocation> location;
    std::optional<std::vector<CloneInstance>> clones;
};

// find_clone's rules over a text in hand.
Result<FoundClone> find_in_text(const std::optional<std::string>& text, std::string_view query) {
    const std::string_view trimmed = text::trim(query);
    const auto id = parse_uuid(trimmed);
    FoundClone found;
    if (text && id) {
        TRY_ASSIGN(std::optional<LocatedClone> located, read_located_clone(*text, *id, trimmed));
        if (located) {
            found.clone = std::move(located->clone);
            found.location = located->location;
            return found;
        }
    }
    std::vector<CloneInstance>& clones = found.clones.emplace();
    if (text) {
        TRY_ASSIGN(clones, read_store_document<std::vector<CloneInstance>>(*text));
    }
    const CloneInstance* match = id ? find_by_id(clones, *id) : find_by_name(clones, trimmed);
    if (!match) return unexpected(CoreError::clone_not_matched(std::string(trimmed)));
    found.clone = *match;
    return found;
}

// record_clone_launch's change over the same text, still under the lock.
Result<void> record_found_launch(const LockedStore& store, std::string_view text, FoundClone& found,
                                 const Timestamp& now) {
    const Uuid& id = found.clone.id;
    const std::optional<store::StoredTextChange> change = found.location
                                                              ? store::launch_change_at(text, *found.location, now)
                                                              : store::launch_change_in_text(text, id, now);
    if (change) {
        const std::string_view pieces[] = {text.substr(0, change->begin), change->replacement,
                                           text.substr(change->end)};
        return store::write_store_text(store.root(), store::clones_file_name, pieces);
    }
    if (!found.clones) {
        TRY_ASSIGN(found.clones, read_store_document<std::vector<CloneInstance>>(text));
    }
    std::vector<CloneInstance>& clones = *found.clones;
    const auto clone =
        std::find_if(clones.begin(), clones.end(), [&](const CloneInstance& stored) { return stored.id == id; });
    if (clone == clones.end()) return {};
    count_launch(*clone, now);
    return store.save_clones(clones);
}

// The replacement of the list that records a launch whose clone a streamed
// scan located: the two launch members written anew, every other byte
// copied from the file as it was read, written and synced but not yet in
// place. Nothing when the record does not read back to its own bytes.
Result<std::optional<platform::PendingReplacement>> prepare_streamed_launch(const LockedStore& store,
                                                                            const platform::OpenedFile& source,
                                                                            const store::StreamedCloneScan& scan,
                                                                            const Timestamp& now) {
    const store::StoredCloneLocation& location = *scan.location;
    store::StoredCloneLocation in_record = location;
    in_record.record_begin = 0;
    in_record.record_end = scan.record.size();
    in_record.launch_fields_begin -= location.record_begin;
    in_record.launch_fields_end -= location.record_begin;
    const auto change = store::launch_change_at(scan.record, in_record, now);
    if (!change) return std::nullopt;
    const std::uint64_t begin = location.record_begin + change->begin;
    const std::uint64_t end = location.record_begin + change->end;
    const platform::FilePiece pieces[] = {
        {{}, true, 0, begin}, {change->replacement, false, 0, 0}, {{}, true, end, scan.size - end}};
    TRY_ASSIGN(platform::PendingReplacement pending,
               store::prepare_store_text(store.root(), store::clones_file_name, pieces, source));
    return std::optional<platform::PendingReplacement>(std::move(pending));
}

// Puts a prepared launch record in place. A record that did not read back to
// its own bytes takes the whole way instead.
Result<void> record_prepared_launch(const LockedStore& store,
                                    Result<std::optional<platform::PendingReplacement>>& prepared, const Uuid& id,
                                    const Timestamp& now) {
    TRY(prepared);
    if (*prepared) {
        if (auto placed = (*prepared)->put_in_place(); !placed) return unexpected(CoreError(std::move(placed).error()));
        return {};
    }
    TRY_ASSIGN(const std::optional<std::string> text, store::read_store_text(store.root() / store::clones_file_name));
    if (!text) return {};
    FoundClone found;
    found.clone.id = id;
    return record_found_launch(store, *text, found, now);
}

// A launch's replacement of the list for a located record, written and
// synced on a thread of its own while the caller goes on: the layout's scan
// and the clone's start take about as long as the write and its sync, and
// need nothing of each other.
class LaunchRecordBeside {
public:
    LaunchRecordBeside(const LockedStore& store, const platform::OpenedFile& source, store::StreamedCloneScan scan,
                       const Timestamp& now)
        : scan_(std::move(scan)), work_([this, &store, &source, now] {
              prepared_.emplace(prepare_streamed_launch(store, source, scan_, now));
          }) {}

    // Whether it was written for the record that `scan` located.
    bool written_for(const store::StreamedCloneScan& scan) const {
        return scan_.location == scan.location && scan_.size == scan.size && scan_.record == scan.record;
    }
    // The replacement, once it is written.
    Result<std::optional<platform::PendingReplacement>>& prepared() {
        work_.wait();
        return *prepared_;
    }

private:
    const store::StreamedCloneScan scan_;
    std::optional<Result<std::optional<platform::PendingReplacement>>> prepared_;
    platform::ConcurrentWork work_;  // last: it ends before what it fills goes
};

// A list from which size on a first look for the record pays: below it the
// scan takes less than reading the list twice over.
constexpr std::uint64_t glimpsed_list_size = std::uint64_t{1} << 20;

// The launch of a clone whose record a streamed scan of the list can find.
// Over a large list a first look finds the record at once, so that its
// replacement is written while the scan makes sure of the layout; the clone
// starts only once the scan has, and the replacement takes the list's place
// only once the clone has started. Nothing when the list takes the whole
// way; a clone whose data is wiped first is left in `started_apart`.
std::optional<Result<void>> launch_streamed(const LockedStore& store, const platform::OpenedFile& opened,
                                            const Uuid& id, std::string_view query,
                                            const std::function<Result<void>(const CloneInstance&)>& start,
                                            std::optional<CloneInstance>& started_apart) {
    const Timestamp now = now_utc();
    Result<std::optional<store::StreamedCloneScan>> glimpse = std::nullopt;
    if (opened.size_when_opened() >= glimpsed_list_size)
        glimpse = store::glimpse_stored_clone(
            [&](std::span<char> into, std::uint64_t offset) -> Result<std::size_t> {
                auto got = opened.read_at(into, offset);
                if (!got) return unexpected(CoreError(std::move(got).error()));
                return *got;
            },
            opened.size_when_opened(), id);
    if (!glimpse) return unexpected(std::move(glimpse).error());
    // A clone whose data is wiped first is started with the store free, and
    // its launch recorded apart: nothing to write for it here. In the checked
    // layout the member stands on its own line.
    constexpr std::string_view wiped_first = "\n    \"eraseDataOnExit\": true,\n";
    std::optional<LaunchRecordBeside> recording;
    if (*glimpse && (*glimpse)->record.find(wiped_first) == std::string::npos)
        recording.emplace(store, opened, std::move(**glimpse), now);
    auto scanned = store::scan_stored_clones_streamed(
        [&](std::span<char> into) -> Result<std::size_t> {
            auto got = opened.read_some(into);
            if (!got) return unexpected(CoreError(std::move(got).error()));
            return *got;
        },
        id);
    if (!scanned) return unexpected(std::move(scanned).error());
    const store::StreamedCloneScan& scan = *scanned;
    if (scan.in_stored_layout && !scan.location) return unexpected(CoreError::clone_not_matched(std::string(query)));
    std::optional<CloneInstance> clone;
    if (scan.location) {
        if (auto read = json::read_document<CloneInstance>(scan.record)) clone = std::move(read).value();
    }
    // Whatever was written for a record the scan does not confirm goes, and
    // before any other write of the list, which uses the same temporary.
    if (recording && (!clone || clone->eraseDataOnExit || !recording->written_for(scan))) recording.reset();
    if (!clone) return std::nullopt;
    if (clone->eraseDataOnExit) {
        started_apart = std::move(clone);
        return Result<void>{};
    }
    if (!recording) recording.emplace(store, opened, scan, now);
    if (Result<void> started = start(*clone); !started) return started;
    ignore_failure(record_prepared_launch(store, recording->prepared(), clone->id, now),
                   "best effort: the clone runs; only its last-launched time stays old");
    return Result<void>{};
}

}  // namespace

Result<void> find_start_and_record(const fs::path& root, std::string_view query,
                                   const std::function<Result<void>(const CloneInstance&)>& start) {
    std::optional<CloneInstance> started_apart;
    const std::optional<Result<void>> under_lock =
        with_store_if_unlocked(root, [&](const LockedStore& store) -> Result<void> {
            // A list in the stored layout is read a piece at a time and never
            // held whole: the clone's record is all the launch needs of it.
            const std::string_view trimmed = text::trim(query);
            const fs::path file = store.root() / store::clones_file_name;
            auto opened = platform::open_for_reading(file);
            if (const auto id = parse_uuid(trimmed); id && opened) {
                if (auto launched = launch_streamed(store, *opened, *id, trimmed, start, started_apart))
                    return *launched;
            }
            TRY_ASSIGN(const std::optional<std::string> text,
                       store::read_store_text(store.root() / store::clones_file_name));
            TRY_ASSIGN(FoundClone found, find_in_text(text, query));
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
        TRY_ASSIGN(started_apart, find_clone(root, query));
    }
    TRY(start(*started_apart));
    ignore_failure(record_clone_launch(root, started_apart->id),
                   "best effort: the clone runs; only its last-launched time stays old");
    return {};
}

}  // namespace mirrovane
