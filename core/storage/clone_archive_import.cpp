// Import: the archive is checked whole before anything is written; then the
// clone gets a new identity and its files are extracted below the new
// profile folder's open handle, folder by folder, never through a link.

#include <cerrno>
#include <string>
#include <vector>

#include "core/models/names.h"
#include "core/platform/files.h"
#include "core/platform/tree_walk.h"
#include "core/storage/clone_archive.h"
#include "core/storage/clone_store.h"
#include "core/storage/create_clone.h"
#include "core/storage/store_files.h"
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
        TRY_ASSIGN(const fs::path relative, sanitize_archive_entry_path(std::string_view(entry.name).substr(prefix.size())));
        TRY_ASSIGN(FileHandle file, target.create_file(relative));
        TRY(copy_entry(reader, file));
    }
    return {};
}

Result<void> extract_profile(const archive::ZipReader& zip, const std::vector<archive::ArchiveEntry>& entries,
                             const fs::path& profile) {
    TRY(platform::create_directories(profile, extracted_folder_mode));
    TRY_ASSIGN(DirectoryHandle root, DirectoryHandle::open(profile));
    ExtractionTarget target(std::move(root));
    return extract_entries(zip, entries, target);
}

}  // namespace

Result<CloneInstance> import_clone_archive(const fs::path& archive_path, const fs::path& data_root) {
    TRY_ASSIGN(platform::RandomAccessFile file, platform::RandomAccessFile::open(archive_path));
    const archive::FileArchiveBytes bytes(std::move(file));
    TRY_ASSIGN(const archive::ZipReader zip, archive::ZipReader::open(bytes));
    TRY_ASSIGN(archive::CheckedArchive checked, archive::check_clone_archive(zip));

    const CloneSettings settings = settings_or_default(load_settings(data_root));
    CloneInstance clone = with_new_identity(std::move(checked.manifest.clone), settings);

    TRY(extract_profile(zip, checked.entries, fs::path(clone.profileDirectoryPath)));
    // Made here with its private mode, before the icon renderer would make
    // the folders with an ordinary one.
    TRY(store::create_data_folders(data_root));
    clone.createdAt = now_utc();
    return finish_new_clone(data_root, std::move(clone), settings.defaultCreateDesktopShortcut,
                            settings.defaultAddToDockOrTaskbar);
}

}  // namespace mirrovane
