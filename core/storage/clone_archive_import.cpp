// Import: the archive is checked whole before anything is written; then the
// clone gets a new identity and its files are extracted below the new
// profile folder's open handle, folder by folder, never through a link. A
// failure after the first write takes back everything the import wrote.

#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/tree_walk.h"
#include "core/storage/clone_archive.h"
#include "core/storage/clone_store.h"
#include "core/storage/create_clone.h"
#include "core/storage/store_files.h"
#include "core/storage/unfinished_clone.h"
#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::FileHandle;

namespace {

// Profile data holds sessions and keys: private to the user, as the profile
// folder set is.
constexpr platform::FileMode extracted_folder_mode = 0700;
constexpr platform::FileMode extracted_file_mode = 0600;
constexpr std::size_t copy_buffer_size = std::size_t{1} << 18;

// ---- the new identity ----

CloneInstance with_new_identity(CloneInstance clone, const CloneSettings& settings) {
    clone.id = uuid_v4();
    clone.name = sanitize_display_name(clone.name);
    clone.wmClassOrAumid = new_clone_window_class(slugify_name(clone.name), clone.id);
    clone.profileDirectoryPath =
        path_to_text(profile_dir_for_clone(clone.id, clone.name, fs::path(settings.defaultProfilesRoot)));
    return clone;
}

// ---- extraction below the profile folder ----

class ExtractionTarget {
public:
    explicit ExtractionTarget(DirectoryHandle root) : folders_(std::move(root), extracted_folder_mode) {}

    // A new file at `relative` (made only of plain components), its missing
    // folders made on the way; a file or link of that name is replaced (the
    // link itself, never its target), a folder is not. A link or a file
    // where a folder is needed fails: nothing is written through a link.
    Result<FileHandle> create_file(const fs::path& relative) {
        if (relative.empty()) return unexpected(CoreError::io_os(EISDIR));
        TRY_ASSIGN(const DirectoryHandle* folder, folders_.folder(relative.parent_path()));
        const std::string name = relative.filename().native();
        if (auto existing = folder->entry(name)) {
            if (existing->kind == EntryKind::Directory || existing->kind == EntryKind::MountPoint)
                return unexpected(CoreError::io_os(EISDIR));
            TRY(folder->remove_file(name));
        } else if (!platform::is_missing(existing.error())) {
            return unexpected(CoreError(existing.error()));
        }
        TRY_ASSIGN(FileHandle file, folder->create_file(name, extracted_file_mode));
        return file;
    }

private:
    platform::FolderDescent folders_;
};

Result<void> copy_entry(archive::EntryReader& entry, FileHandle& file) {
    std::string buffer(copy_buffer_size, '\0');
    for (;;) {
        TRY_ASSIGN(const std::size_t got, entry.read(std::span<char>(buffer.data(), buffer.size())));
        if (got == 0) return {};
        TRY(file.write_all(std::string_view(buffer.data(), got)));
    }
}

// Links, folder entries and anything outside "profile/" were checked with
// the rest and are passed over here.
Result<void> extract_entries(const archive::ZipReader& zip, const std::vector<archive::ArchiveEntry>& entries,
                             ExtractionTarget& target) {
    const std::string_view prefix = archive::profile_entry_prefix;
    for (std::uint64_t index = 0; index < entries.size(); ++index) {
        const archive::ArchiveEntry& entry = entries[index];
        TRY_ASSIGN(archive::EntryReader reader, zip.open_entry(index));
        if (entry.is_link) continue;
        if (!entry.name.starts_with(prefix) || entry.name.size() == prefix.size()) continue;
        if (archive::is_folder_entry(entry.name)) continue;
        // The remainder is judged on its own: "profile//a" passed as a whole
        // but its remainder starts with a separator.
        TRY_ASSIGN(const fs::path relative,
                   archive::sanitize_profile_entry_remainder(std::string_view(entry.name).substr(prefix.size())));
        TRY_ASSIGN(FileHandle file, target.create_file(relative));
        TRY(copy_entry(reader, file));
    }
    return {};
}

// What an import has written, taken back unless the import completes: the
// folders it made for the profile (the profile folder, and the profiles root
// when it made that too), the clone's icons, its shortcuts and pin, and its
// short temporary folder. The store
// changes only by the final append, so it needs no undoing.
class ImportUndo {
public:
    ImportUndo(const fs::path& data_root, const CloneInstance& clone) : clone_(clone) {
        const std::string id_text = uuid_to_string(clone.id);
        const fs::path icons = data_root / store::icons_folder_name;
        icons_ = {icons / (id_text + ".png"), icons / (id_text + ".ico")};
        // The clone's own entries, wherever they were written; an archive's
        // path from another machine is never one of them.
        clone_.shortcutPath.clear();
    }
    ImportUndo(const ImportUndo&) = delete;
    ImportUndo& operator=(const ImportUndo&) = delete;

    ~ImportUndo() {
        if (completed_) return;
        launcher::unpin_from_taskbar(clone_);
        launcher::remove_clone_shortcuts(clone_);
        ignore_failure(launcher::remove_short_temp_folder(clone_),
                       "best effort: the import's failure is what is reported");
        for (const fs::path& icon : icons_)
            ignore_failure(platform::remove_entry(icon), "best effort: the import's failure is what is reported");
        if (made_folder_)
            ignore_failure(launcher::remove_tree_no_follow(*made_folder_),
                           "best effort: the import's failure is what is reported");
        // Only while empty: another making may have begun to use them.
        for (const fs::path& folder : made_data_folders_) {
            auto parent = DirectoryHandle::open(folder.parent_path());
            if (!parent || !parent->remove_folder(folder.filename().native())) break;
        }
    }

    void made(std::optional<fs::path> folder) { made_folder_ = std::move(folder); }
    // The data folders the import made for its mark, deepest first, taken
    // back when the extraction fails.
    void made_data_folders(std::vector<fs::path> folders) { made_data_folders_ = std::move(folders); }
    // The profile built beside its folder went to its place: what was made
    // as the build folder itself now stands there.
    void moved(const fs::path& from, const fs::path& to) {
        if (made_folder_ == from) made_folder_ = to;
    }
    void complete() { completed_ = true; }

private:
    CloneInstance clone_;
    std::array<fs::path, 2> icons_;
    std::optional<fs::path> made_folder_;
    std::vector<fs::path> made_data_folders_;
    bool completed_ = false;
};

// The profile folder is made afresh, built beside its place until the clone
// is stored: a folder already there would not be the import's to take back.
Result<void> extract_profile(const archive::ZipReader& zip, const std::vector<archive::ArchiveEntry>& entries,
                             const UnfinishedClone& making, const fs::path& profile, ImportUndo& undo) {
    const fs::path& build = making.build_folder();
    if (!making.builds_beside())
        return unexpected(CoreError::io_text("the new profile folder exists already: " + path_to_text(profile)));
    TRY_ASSIGN(std::optional<fs::path> made, platform::create_directories_made(build, extracted_folder_mode));
    if (!made) return unexpected(CoreError::io_text("the new profile folder exists already: " + path_to_text(build)));
    undo.made(std::move(made));
    TRY_ASSIGN(DirectoryHandle root, DirectoryHandle::open(build));
    ExtractionTarget target(std::move(root));
    return extract_entries(zip, entries, target);
}

// The data root's icons folder, the data root and its parents that are not
// there yet, deepest first.
std::vector<fs::path> missing_data_folders(const fs::path& root) {
    std::vector<fs::path> missing;
    for (fs::path folder = root / store::icons_folder_name; !folder.empty(); folder = folder.parent_path()) {
        const auto entry = platform::read_entry(folder, platform::Links::DoNotFollow);
        if (entry || !platform::is_missing(entry.error()) || folder == folder.parent_path()) break;
        missing.push_back(folder);
    }
    return missing;
}

std::function<std::optional<std::uint64_t>()>& free_space_hook() {
    static std::function<std::optional<std::uint64_t>()> hook;
    return hook;
}

// The declared sizes are checked against the 8 GiB cap already; a disk with
// less room than they need would be filled and left full by the time the
// extraction failed.
Result<void> refuse_what_does_not_fit(const std::vector<archive::ArchiveEntry>& entries, const fs::path& profile) {
    std::uint64_t declared = 0;
    for (const archive::ArchiveEntry& entry : entries) declared += entry.declared_size;
    std::optional<std::uint64_t> free = free_space_hook() ? free_space_hook()() : std::nullopt;
    if (!free) {
        TRY_ASSIGN(const std::uint64_t measured, platform::available_space(profile));
        free = measured;
    }
    if (declared <= *free) return {};
    return unexpected(CoreError::io_text("the archive holds " + std::to_string(declared) + " bytes but only " +
                                         std::to_string(*free) + " bytes are free for " + path_to_text(profile)));
}

}  // namespace

void testing::set_import_free_space_hook(std::function<std::optional<std::uint64_t>()> hook) {
    free_space_hook() = std::move(hook);
}

Result<CloneInstance> import_clone_archive(const fs::path& archive_path, const fs::path& data_root) {
    TRY_ASSIGN(platform::RandomAccessFile file, platform::RandomAccessFile::open(archive_path));
    const archive::FileArchiveBytes bytes(std::move(file));
    TRY_ASSIGN(const archive::ZipReader zip, archive::ZipReader::open(bytes));
    TRY_ASSIGN(archive::CheckedArchive checked, archive::check_clone_archive(zip));

    const CloneSettings settings = settings_or_default(load_settings(data_root));
    CloneInstance clone = with_new_identity(std::move(checked.manifest.clone), settings);
    const fs::path profile(clone.profileDirectoryPath);
    TRY(refuse_what_does_not_fit(checked.entries, profile));

    // Declared before the mark, so that a failed import's mark is gone by the
    // time the undo takes back the data folders it made for the mark.
    ImportUndo undo(data_root, clone);
    // Made here with their private mode, before the icon renderer would make
    // them with an ordinary one; the mark of the unfinished import lives
    // there.
    undo.made_data_folders(missing_data_folders(data_root));
    TRY(store::create_data_folders(data_root));
    ignore_failure(remove_unfinished_clones(data_root), "best effort: what is left is met again by the next making");
    TRY_ASSIGN(UnfinishedClone making, UnfinishedClone::begin(data_root, clone, settings.defaultAddToDockOrTaskbar));
    making.leave_failure_to_caller();
    TRY(extract_profile(zip, checked.entries, making, profile, undo));
    // From here on the data folders stay, as for every other making.
    undo.made_data_folders({});
    const fs::path build = making.build_folder();
    clone.createdAt = now_utc();
    auto stored = finish_new_clone(data_root, making, std::move(clone), settings.defaultCreateDesktopShortcut,
                                   settings.defaultAddToDockOrTaskbar);
    undo.moved(build, making.build_folder());
    if (!stored) return stored;
    undo.complete();
    return stored;
}

}  // namespace mirrovane
