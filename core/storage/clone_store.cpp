#include "core/storage/clone_store.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/models/settings_json.h"
#include "core/storage/clone_list_text.h"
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

}  // namespace

CloneQuery read_clone_query(std::string_view query) {
    const std::string_view trimmed = text::trim(query);
    CloneQuery parsed{trimmed, std::nullopt};
    if (auto id = parse_uuid(trimmed)) parsed.id = *id;
    return parsed;
}

const CloneInstance* find_in_clones(const std::vector<CloneInstance>& clones, const CloneQuery& query) {
    // A query that reads as a UUID names an id; names are not consulted.
    return query.id ? find_by_id(clones, *query.id) : find_by_name(clones, query.text);
}

Result<CloneInstance> find_clone(const fs::path& root, std::string_view query) {
    return find_clone(root, read_clone_query(query));
}

Result<CloneInstance> find_clone(const fs::path& root, const CloneQuery& query) {
    TRY_ASSIGN(std::optional<std::string> text, store::read_store_text(root / store::clones_file_name));
    const auto not_matched = [&] { return unexpected(CoreError::clone_not_matched(std::string(query.text))); };
    if (!text) return not_matched();
    if (query.id && !keeps_last_clone_list()) {
        // A one-shot process keeps no list: the records are read one by one
        // and only the one with the id is kept.
        TRY_ASSIGN(store::CloneListScan scan, store::scan_clone_list(*text, *query.id, store::ListCheck::ReadOnly));
        if (!scan.clone) return not_matched();
        return std::move(*scan.clone);
    }
    TRY_ASSIGN(const std::vector<CloneInstance> clones, clones_from_text(std::move(*text)));
    const CloneInstance* found = find_in_clones(clones, query);
    if (!found) return not_matched();
    return *found;
}

}  // namespace mirrovane
