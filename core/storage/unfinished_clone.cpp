#include "core/storage/unfinished_clone.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/launcher/clone_process.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/process_identity.h"
#include "core/platform/tree_walk.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_files.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view marker_prefix = "unfinished-";
constexpr std::string_view marker_suffix = ".json";
constexpr std::string_view build_folder_prefix = ".mirrovane-unfinished-";
// The mark names paths and the clone's name only, never its settings, but
// it lies beside the store files and is kept as private.
constexpr platform::FileMode marker_mode = 0600;
// A mark is a few hundred bytes; anything much larger is no mark of ours.
constexpr std::uint64_t largest_marker = std::uint64_t{1} << 16;

fs::path marker_path(const fs::path& root, const Uuid& id) {
    return root / (std::string(marker_prefix) + uuid_to_string(id) + std::string(marker_suffix));
}

fs::path build_folder_beside(const fs::path& profile, const Uuid& id) {
    return profile.parent_path() / (std::string(build_folder_prefix) + uuid_to_string(id));
}

// The clone's id when `name` is a mark's file name.
std::optional<Uuid> marked_id(std::string_view name) {
    if (!name.starts_with(marker_prefix) || !name.ends_with(marker_suffix)) return std::nullopt;
    name.remove_prefix(marker_prefix.size());
    name.remove_suffix(marker_suffix.size());
    auto id = parse_uuid(name);
    // Only the form the maker writes: a braced or upper-case spelling is
    // someone else's file.
    if (!id || uuid_to_string(*id) != name) return std::nullopt;
    return *id;
}

// The mark's temporary during a write names its writer:
// "unfinished-<id>.json.<pid>-<start ticks>.tmp".
fs::path marker_temporary(const fs::path& marker) {
    return fs::path(marker.string() + "." + platform::process_identity_text(platform::this_process_identity()) +
                    ".tmp");
}

// The writer of a mark's temporary, when `name` is one.
std::optional<platform::ProcessIdentity> marker_temporary_writer(std::string_view name) {
    constexpr std::string_view tail = ".tmp";
    const std::size_t mark_end = name.find(marker_suffix);
    if (mark_end == std::string_view::npos || !name.ends_with(tail)) return std::nullopt;
    const std::string_view mark = name.substr(0, mark_end + marker_suffix.size());
    std::string_view writer = name.substr(mark.size());
    if (!writer.starts_with('.') || writer.size() <= 1 + tail.size()) return std::nullopt;
    writer = writer.substr(1, writer.size() - 1 - tail.size());
    if (!marked_id(mark)) return std::nullopt;
    return platform::read_process_identity_text(writer);
}

bool is_missing_entry(const fs::path& path) {
    const auto entry = platform::read_entry(path, platform::Links::DoNotFollow);
    return !entry && platform::is_missing(entry.error());
}

// ---- the mark as read back ----

struct Marker {
    platform::ProcessIdentity maker;
    // Its id, name and profile folder: its shortcuts are found by the first
    // two, under the names a new clone's take.
    CloneInstance clone;
    std::optional<fs::path> build_folder;
    // The identity of the profile folder put in place: its device, inode
    // and birth time.
    std::optional<std::uint64_t> profile_device;
    std::optional<std::uint64_t> profile_inode;
    std::optional<std::uint64_t> profile_born_seconds;
    std::optional<std::uint64_t> profile_born_nanoseconds;
    bool pin = false;
};

const std::string* text_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value && value->is_string() ? &value->as_string() : nullptr;
}

std::optional<std::uint64_t> number_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value || !value->is_number() || value->as_number().kind != json::Number::Kind::Unsigned) return std::nullopt;
    return value->as_number().unsigned_value;
}

// Nothing for a file that is not a whole mark of the clone `id`: such a
// file, and whatever it names, is left alone.
std::optional<Marker> read_marker(const fs::path& path, const Uuid& id) {
    const auto entry = platform::read_entry(path, platform::Links::DoNotFollow);
    if (!entry || entry->kind != platform::EntryKind::File || entry->size > largest_marker) return std::nullopt;
    const auto text = platform::read_whole_file(path);
    if (!text) return std::nullopt;
    const auto value = json::parse_value(*text);
    if (!value || !value->is_object()) return std::nullopt;

    Marker marker;
    const json::Value* maker = value->find("maker");
    const std::string* id_text = text_member(*value, "id");
    const std::string* name = text_member(*value, "name");
    const std::string* profile = text_member(*value, "profileDirectoryPath");
    const json::Value* pin = value->find("pin");
    if (!maker || !maker->is_object() || !id_text || !name || !profile || !pin || !pin->is_bool()) return std::nullopt;
    const auto pid = number_member(*maker, "pid");
    const auto start = number_member(*maker, "startTicks");
    if (!pid || *pid == 0 || *pid > UINT32_MAX || !start) return std::nullopt;
    if (uuid_to_string(id) != *id_text) return std::nullopt;
    marker.maker = platform::ProcessIdentity{static_cast<std::uint32_t>(*pid), *start};
    marker.clone.id = id;
    marker.clone.name = *name;
    marker.clone.profileDirectoryPath = *profile;
    marker.pin = pin->as_bool();
    if (const std::string* build = text_member(*value, "buildFolder")) {
        // Only the name the maker gives: anything else is not its own.
        const fs::path folder(*build);
        if (folder != build_folder_beside(fs::path(*profile), id)) return std::nullopt;
        marker.build_folder = folder;
    }
    if (const json::Value* identity = value->find("profileFolder")) {
        if (!identity->is_object()) return std::nullopt;
        marker.profile_device = number_member(*identity, "device");
        marker.profile_inode = number_member(*identity, "inode");
        marker.profile_born_seconds = number_member(*identity, "bornSeconds");
        marker.profile_born_nanoseconds = number_member(*identity, "bornNanoseconds");
        if (!marker.profile_device || !marker.profile_inode || !marker.profile_born_seconds ||
            !marker.profile_born_nanoseconds || !marker.build_folder)
            return std::nullopt;
    }
    return marker;
}

// ---- removing an ended maker's work ----

// The folder built beside, found by the name only its maker gives.
Result<void> remove_build_folder(const fs::path& folder) {
    const auto entry = platform::read_entry(folder, platform::Links::DoNotFollow);
    if (!entry) {
        if (platform::is_missing(entry.error())) return {};
        return unexpected(CoreError(entry.error()));
    }
    if (entry->kind != platform::EntryKind::Directory) return {};
    return launcher::remove_tree_no_follow(folder);
}

// The profile folder, only while it is still the very folder the maker
// built and renamed into place, and only where every other removal of a
// profile folder may act (never a folder another stored clone uses).
Result<void> remove_profile_put_in_place(const fs::path& root, const Marker& marker) {
    if (!marker.profile_device) return {};
    const fs::path profile(marker.clone.profileDirectoryPath);
    const auto entry = platform::read_entry(profile, platform::Links::DoNotFollow);
    if (!entry) {
        if (platform::is_missing(entry.error())) return {};
        return unexpected(CoreError(entry.error()));
    }
    if (entry->kind != platform::EntryKind::Directory || entry->device != *marker.profile_device ||
        entry->inode != *marker.profile_inode)
        return {};
    const auto born = platform::entry_birth_time(profile);
    if (!born || born->seconds < 0 || static_cast<std::uint64_t>(born->seconds) != *marker.profile_born_seconds ||
        born->nanoseconds != *marker.profile_born_nanoseconds)
        return {};
    TRY_ASSIGN(const std::vector<launcher::KeptFolder> kept, store_kept_folders(root, marker.clone));
    return launcher::remove_profile_folder(marker.clone, kept);
}

// The icons and the icon writer's temporaries ("<id>.png.<random>.tmp"):
// the id in their names is the unmade clone's.
void remove_icons(const fs::path& root, const Uuid& id) {
    const fs::path icons = root / store::icons_folder_name;
    const auto folder = platform::DirectoryHandle::open(icons);
    if (!folder) return;
    const auto names = folder->list();
    if (!names) return;
    const std::string id_text = uuid_to_string(id);
    for (const std::string& name : *names) {
        const bool icon = name == id_text + ".png" || name == id_text + ".ico";
        const bool temporary =
            (name.starts_with(id_text + ".png.") || name.starts_with(id_text + ".ico.")) && name.ends_with(".tmp");
        if (icon || temporary)
            ignore_failure(folder->remove_file(name), "best effort: an icon named for no stored clone harms nothing");
    }
}

Result<void> remove_ended_makers_work(const fs::path& root, const Marker& marker) {
    launcher::remove_shortcuts_of_unmade_clone(marker.clone, marker.pin);
    remove_icons(root, marker.clone.id);
    ignore_failure(launcher::remove_short_temp_folder(marker.clone),
                   "best effort: /tmp is cleared at boot, and the claim names an id no clone has");
    if (marker.build_folder) TRY(remove_build_folder(*marker.build_folder));
    return remove_profile_put_in_place(root, marker);
}

bool is_stored(const std::vector<CloneInstance>& clones, const Uuid& id) {
    for (const CloneInstance& clone : clones)
        if (clone.id == id) return true;
    return false;
}

}  // namespace

// ---- the maker's side ----

Result<UnfinishedClone> UnfinishedClone::begin(const fs::path& root, const CloneInstance& clone, bool pin) {
    const fs::path profile(clone.profileDirectoryPath);
    // A folder that is there already is never the making's to take back;
    // anything but a plain "not there" counts as there.
    const fs::path build = is_missing_entry(profile) ? build_folder_beside(profile, clone.id) : profile;
    CloneInstance named;
    named.id = clone.id;
    named.name = clone.name;
    named.profileDirectoryPath = clone.profileDirectoryPath;
    UnfinishedClone making(marker_path(root, clone.id), profile, build, std::move(named), pin);
    if (auto written = making.write_marker(std::nullopt); !written) {
        making.open_ = false;
        return unexpected(std::move(written).error());
    }
    return making;
}

UnfinishedClone::UnfinishedClone(UnfinishedClone&& other) noexcept
    : marker_(std::move(other.marker_)), profile_folder_(std::move(other.profile_folder_)),
      build_folder_(std::move(other.build_folder_)), clone_(std::move(other.clone_)), pin_(other.pin_),
      keeps_failure_(other.keeps_failure_), open_(other.open_) {
    other.open_ = false;
}

UnfinishedClone::~UnfinishedClone() {
    if (!open_) return;
    if (keeps_failure_ && builds_beside() && !is_missing_entry(build_folder_))
        ignore_failure(platform::rename_without_replacing(build_folder_, profile_folder_),
                       "best effort: the making's own failure is what is reported");
    finish();
}

Result<void> UnfinishedClone::write_marker(const std::optional<FolderIdentity>& profile) const {
    const platform::ProcessIdentity maker = platform::this_process_identity();
    json::Object object;
    object["maker"] = json::Object{{"pid", json::Value::from_unsigned(maker.pid)},
                                   {"startTicks", json::Value::from_unsigned(maker.start_ticks)}};
    object["id"] = uuid_to_string(clone_.id);
    object["name"] = clone_.name;
    object["profileDirectoryPath"] = clone_.profileDirectoryPath;
    object["pin"] = pin_;
    if (builds_beside()) object["buildFolder"] = path_to_text(build_folder_);
    if (profile) {
        object["profileFolder"] =
            json::Object{{"device", json::Value::from_unsigned(profile->device)},
                         {"inode", json::Value::from_unsigned(profile->inode)},
                         {"bornSeconds", json::Value::from_integer(profile->born_seconds)},
                         {"bornNanoseconds", json::Value::from_unsigned(profile->born_nanoseconds)}};
    }
    auto written = platform::replace_file(marker_, json::to_stored(json::Value(std::move(object))), marker_mode,
                                          marker_temporary(marker_));
    if (!written) return unexpected(CoreError(std::move(written).error()));
    return {};
}

Result<void> UnfinishedClone::put_profile_in_place() {
    if (!builds_beside()) return {};
    const auto built = platform::read_entry(build_folder_, platform::Links::DoNotFollow);
    if (!built) return unexpected(CoreError(built.error()));
    if (built->kind != platform::EntryKind::Directory)
        return unexpected(CoreError::io_text("the new profile folder is not a folder: " + path_to_text(build_folder_)));
    // Where the file system keeps no birth time the folder in place cannot
    // be told from a later one that got its inode number, so the mark never
    // names it, and a maker killed from here on leaves it.
    if (const auto born = platform::entry_birth_time(build_folder_))
        TRY(write_marker(FolderIdentity{built->device, built->inode, born->seconds, born->nanoseconds}));
    if (auto renamed = platform::rename_without_replacing(build_folder_, profile_folder_); !renamed)
        return unexpected(CoreError::io_text("the new profile folder cannot take its name " +
                                             path_to_text(profile_folder_) + ": " +
                                             core_error_message(CoreError(renamed.error()))));
    build_folder_ = profile_folder_;
    return {};
}

void UnfinishedClone::finish() {
    open_ = false;
    ignore_failure(platform::remove_entry(marker_),
                   "best effort: a mark whose clone is stored only goes at the next cleaning");
}

// ---- the cleaning ----

Result<void> remove_unfinished_clones(const fs::path& root) {
    auto folder = platform::DirectoryHandle::open(root);
    if (!folder) {
        if (platform::is_missing(folder.error())) return {};
        return unexpected(CoreError(folder.error()));
    }
    TRY_ASSIGN(const std::vector<std::string> names, folder->list());

    // Whose maker has ended is settled before the list is read: a maker seen
    // ended can no longer store its clone, so the list then read is final
    // for it, and its mark, read again, is the last it wrote.
    std::vector<std::pair<fs::path, Uuid>> ended;
    for (const std::string& name : names) {
        if (const auto writer = marker_temporary_writer(name); writer && !platform::process_runs(*writer))
            ignore_failure(folder->remove_file(name), "best effort: the next cleaning tries again");
        const auto id = marked_id(name);
        if (!id) continue;
        const fs::path path = root / name;
        const auto marker = read_marker(path, *id);
        if (marker && !platform::process_runs(marker->maker)) ended.emplace_back(path, *id);
    }
    if (ended.empty()) return {};

    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(root));
    for (const auto& [path, id] : ended) {
        const auto marker = read_marker(path, id);
        if (!marker) continue;
        if (!is_stored(clones, id) && !remove_ended_makers_work(root, *marker)) continue;
        ignore_failure(platform::remove_entry(path), "best effort: a mark left is read again at the next cleaning");
    }
    return {};
}

}  // namespace mirrovane
