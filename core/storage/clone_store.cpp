#include "core/storage/clone_store.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/models/settings_json.h"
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

// clones.json as this process last read it, with the list it gave. A change
// reads the file afresh under the lock right after the operation read it to
// find its clone (every launch does), and the same bytes always give the same
// list: such a second read keeps the bytes' check and skips the parse.
// Nothing before the first parse, so that an empty file is never taken for
// a remembered empty text.
struct LastClones {
    std::mutex mutex;
    std::optional<std::string> text;
    std::vector<CloneInstance> clones;
};

// Never destroyed: freeing a hundred records on the way out would only add
// to the end of every headless launch.
LastClones& last_clones() {
    static LastClones* const last = new LastClones;
    return *last;
}

}  // namespace

Result<std::vector<CloneInstance>> load_clones(const fs::path& root) {
    TRY_ASSIGN(std::optional<std::string> text, store::read_store_text(root / store::clones_file_name));
    if (!text) return std::vector<CloneInstance>();
    LastClones& last = last_clones();
    {
        const std::lock_guard lock(last.mutex);
        if (last.text && *last.text == *text) return last.clones;
    }
    TRY_ASSIGN(std::vector<CloneInstance> clones, read_store_document<std::vector<CloneInstance>>(*text));
    const std::lock_guard lock(last.mutex);
    last.text = std::move(*text);
    last.clones = clones;
    return clones;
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
    const auto found = std::find_if(clones.begin(), clones.end(), [&](const CloneInstance& clone) { return clone.id == id; });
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

}  // namespace

Result<CloneInstance> find_clone(const fs::path& root, std::string_view query) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(root));
    const std::string_view trimmed = text::trim(query);
    // A query that reads as a UUID names an id; names are not consulted.
    const auto id = parse_uuid(trimmed);
    const CloneInstance* found = id ? find_by_id(clones, *id) : find_by_name(clones, trimmed);
    if (!found) return unexpected(CoreError::clone_not_matched(std::string(trimmed)));
    return *found;
}

Result<void> record_clone_launch(const fs::path& root, const Uuid& id, std::chrono::milliseconds lock_wait) {
    const auto recorded = change_clones(
        root,
        [&](std::vector<CloneInstance>& clones) -> Result<StoreWrite> {
            const auto clone =
                std::find_if(clones.begin(), clones.end(), [&](const CloneInstance& stored) { return stored.id == id; });
            if (clone == clones.end()) return StoreWrite::Keep;
            if (clone->launchCount < std::numeric_limits<std::uint64_t>::max()) ++clone->launchCount;
            clone->lastLaunchedAt = now_utc();
            return StoreWrite::Save;
        },
        lock_wait);
    if (!recorded) return unexpected(recorded.error());
    return {};
}

}  // namespace mirrovane
