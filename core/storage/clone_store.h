#pragma once
// The clone store: clones.json, groups.json and settings.json in the data
// root, read afresh by every operation and written whole. Reads take no lock;
// every change goes through the locked change of store_change.h, so two
// processes (the desktop program and a headless launch) never lose each
// other's changes.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/text/uuid.h"

namespace mirrovane {

// How long a change waits for another process's change before it fails with
// an IO error saying the store is busy.
inline constexpr std::chrono::milliseconds store_lock_default_wait{10000};

// A missing file gives the empty list or the default settings; an unreadable
// one an IO error, a malformed one a JSON error with its position.
Result<std::vector<CloneInstance>> load_clones(const std::filesystem::path& root);
Result<std::vector<CloneWorkspaceGroup>> load_groups(const std::filesystem::path& root);
Result<CloneSettings> load_settings(const std::filesystem::path& root);

// The store is written only through the locked changes of store_change.h.

// Whether this process keeps the clone list it last read, to serve the next
// read of the same bytes without parsing them again (the default). A one-shot
// process that reads the list once or twice turns it off.
void keep_last_clone_list(bool keep);

// The loaded settings, or the defaults when loading failed.
CloneSettings settings_or_default(const Result<CloneSettings>& loaded);

// A typed query as a find reads it: trimmed, and the id it names when it
// reads as a UUID (a view into the caller's text).
struct CloneQuery {
    std::string_view text;
    std::optional<Uuid> id;
};
CloneQuery read_clone_query(std::string_view query);

// The clone a typed query names: a UUID matches ids only; otherwise the first
// clone whose name equals the query ignoring case, else the single clone whose
// name contains it or whose id begins with it. The query is trimmed first, and
// CloneNotMatched carries the trimmed text.
Result<CloneInstance> find_clone(const std::filesystem::path& root, std::string_view query);
Result<CloneInstance> find_clone(const std::filesystem::path& root, const CloneQuery& query);
// The same rules over a list in hand: nothing when no clone matches.
const CloneInstance* find_in_clones(const std::vector<CloneInstance>& clones, const CloneQuery& query);

// A launch's record of the clone it starts is launch_record.h's.

}  // namespace mirrovane
