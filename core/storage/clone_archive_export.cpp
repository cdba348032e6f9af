// Export: the ZIP library writes the archive when it is closed, reading every
// entry's bytes at that moment. So the walk only lists the profile and records
// each file's size, and each file is opened when the library asks for its
// bytes: by its path below the profile folder's open handle, one folder at a
// time without following links, one file open at a time.

#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/archive_files.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/lazy_library.h"
#include "core/platform/tree_walk.h"
#include "core/storage/clone_archive.h"
#include "core/storage/zip_source_stat.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::FileHandle;

namespace {

// Left out at every depth, files and folders alike: caches the program
// rebuilds, and the lock and socket files of a running browser, which are
// never opened.
constexpr std::array<std::string_view, 9> left_out_names{
    "Cache",         "Code Cache",      "GPUCache",        "DawnCache", "ShaderCache", "GrShaderCache",
    "SingletonLock", "SingletonCookie", "SingletonSocket",
};

constexpr int deflate_level = 6;
// MS-DOS date and time of 1980-01-01 00:00:00, whatever the files' own dates.
constexpr zip_uint16_t entry_dos_date = 0x0021;
constexpr zip_uint16_t entry_dos_time = 0x0000;
constexpr zip_uint32_t entry_unix_mode = 0100644;
// The archive holds the clone record (proxy password, environment values),
// as the store files do.
constexpr platform::FileMode part_file_mode = 0600;
constexpr std::size_t output_buffer_size = std::size_t{1} << 20;

bool is_left_out(std::string_view name) {
    return std::find(left_out_names.begin(), left_out_names.end(), name) != left_out_names.end();
}

CoreError archive_error(zip_t* archive) { return CoreError::archive(zip_strerror(archive)); }

// ---- the output: the part file, written at the library's positions ----

struct OutputState {
    platform::OutputFile file;
    std::uint64_t position = 0;
    std::uint64_t end = 0;
    // Bytes not yet written, which belong at pending_offset.
    std::string pending;
    std::uint64_t pending_offset = 0;
    std::optional<IoError> failure;
    zip_error_t error{};

    bool fail(IoError io) {
        zip_error_set(&error, ZIP_ER_WRITE, io.os_code);
        if (!failure) failure = std::move(io);
        return false;
    }

    bool flush() {
        if (pending.empty()) return true;
        if (auto written = file.write_at(pending_offset, pending); !written) return fail(written.error());
        pending_offset += pending.size();
        pending.clear();
        return true;
    }

    bool write(const void* data, std::size_t length) {
        if (position != pending_offset + pending.size()) {
            if (!flush()) return false;
            pending_offset = position;
        }
        pending.append(static_cast<const char*>(data), length);
        position += length;
        end = std::max(end, position);
        return pending.size() < output_buffer_size || flush();
    }
};

zip_int64_t output_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<OutputState*>(user);
    switch (command) {
        // A new, empty archive: nothing to read back.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_ROLLBACK_WRITE: return 0;
        case ZIP_SOURCE_READ: return 0;
        case ZIP_SOURCE_STAT: return archive::answer_source_stat(data, length, 0, state.error);
        case ZIP_SOURCE_SEEK: {
            if (zip_source_seek_compute_offset(0, 0, data, length, &state.error) < 0) return -1;
            return 0;
        }
        case ZIP_SOURCE_TELL: return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            state.position = 0;
            return 0;
        case ZIP_SOURCE_WRITE: return state.write(data, length) ? static_cast<zip_int64_t>(length) : -1;
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &state.error);
            if (!args) return -1;
            std::int64_t base = 0;
            if (args->whence == SEEK_CUR) base = static_cast<std::int64_t>(state.position);
            else if (args->whence == SEEK_END) base = static_cast<std::int64_t>(state.end);
            else if (args->whence != SEEK_SET) {
                zip_error_set(&state.error, ZIP_ER_INVAL, 0);
                return -1;
            }
            if (args->offset < -base) {
                zip_error_set(&state.error, ZIP_ER_INVAL, 0);
                return -1;
            }
            state.position = static_cast<std::uint64_t>(base + args->offset);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(state.position);
        case ZIP_SOURCE_COMMIT_WRITE: {
            if (!state.flush()) return -1;
            if (auto synced = state.file.sync(); !synced) {
                state.fail(synced.error());
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// ---- the profile files, opened when the library reads them ----

// The profile folder's handle, and the folder the last file was opened in
// (files come folder by folder, so most opens need no walk down).
class ProfileFiles {
public:
    explicit ProfileFiles(DirectoryHandle root) : folders_(std::move(root)) {}

    const DirectoryHandle& root() const { return folders_.root(); }

    // A regular file below the root; every folder on the way is entered
    // without following a link or crossing into another mount.
    Expected<FileHandle, IoError> open(const fs::path& relative) {
        TRY_ASSIGN(const DirectoryHandle* folder, folders_.folder(relative.parent_path()));
        return folder->open_file(relative.filename().native());
    }

    std::optional<IoError> failure;

private:
    platform::FolderDescent folders_;
};

struct FileEntryState {
    ProfileFiles* files = nullptr;
    fs::path relative;
    std::uint64_t size = 0;  // as the walk found it
    FileHandle file;
    std::uint64_t delivered = 0;
    zip_error_t error{};

    ~FileEntryState() { zip_error_fini(&error); }

    zip_int64_t fail(int zip_code, const IoError& io) {
        zip_error_set(&error, zip_code, io.os_code);
        if (!files->failure) files->failure = io;
        return -1;
    }
};

zip_int64_t file_entry_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<FileEntryState*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN: {
            auto opened = state.files->open(state.relative);
            if (!opened) return state.fail(ZIP_ER_OPEN, opened.error());
            state.file = std::move(opened).value();
            state.delivered = 0;
            return 0;
        }
        case ZIP_SOURCE_READ: {
            // Never more than the size the walk found: the entry was planned
            // (and judged small enough) for that size. A file that shrank
            // ends early and is stored as it now is.
            const std::uint64_t left = state.size - state.delivered;
            if (left == 0) return 0;
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
            auto got = state.file.read_some(std::span<char>(static_cast<char*>(data), wanted));
            if (!got) return state.fail(ZIP_ER_READ, got.error());
            state.delivered += *got;
            return static_cast<zip_int64_t>(*got);
        }
        case ZIP_SOURCE_CLOSE:
            state.file = FileHandle();
            return 0;
        // A known size keeps the library from marking the entry ZIP64.
        case ZIP_SOURCE_STAT: return archive::answer_source_stat(data, length, state.size, state.error);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
        default:
            zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// ---- the archive being built ----

class ArchiveBuilder {
public:
    ~ArchiveBuilder() {
        if (archive_) zip_discard(archive_);
        zip_error_fini(&output_.error);
    }

    Result<void> open(const fs::path& part_path) {
        TRY_ASSIGN(output_.file, platform::OutputFile::create(part_path, part_file_mode));
        TRY_ASSIGN(part_file_, output_.file.status());
        zip_error_init(&output_.error);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(output_source, &output_, &error);
        if (source) archive_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive_) {
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            if (source) zip_source_free(source);
            return unexpected(CoreError::archive(std::move(text)));
        }
        zip_error_fini(&error);
        return {};
    }

    Result<void> add_manifest(std::string text) {
        manifest_text_ = std::move(text);
        zip_source_t* source = zip_source_buffer(archive_, manifest_text_.data(), manifest_text_.size(), 0);
        if (!source) return unexpected(archive_error(archive_));
        return add_entry(archive::manifest_entry_name, source);
    }

    Result<void> add_file(std::string entry_name, ProfileFiles& files, fs::path relative, std::uint64_t size) {
        if (size > max_archive_entry_size)
            return unexpected(CoreError::io_text("Large file option has not been set: " + entry_name + " holds " +
                                                 std::to_string(size) + " bytes"));
        auto state = std::make_unique<FileEntryState>();
        state->files = &files;
        state->relative = std::move(relative);
        state->size = size;
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function(archive_, file_entry_source, state.get());
        if (!source) return unexpected(archive_error(archive_));
        file_states_.push_back(std::move(state));
        return add_entry(entry_name, source);
    }

    // The part file itself, met when the output lies inside the profile.
    bool is_part_file(const platform::EntryStatus& entry) const {
        return entry.device == part_file_.device && entry.inode == part_file_.inode;
    }

    // Writes every entry and the central directory into the part file.
    Result<void> finish(const ProfileFiles* files) {
        const int closed = zip_close(archive_);
        if (closed == 0) {
            archive_ = nullptr;
            TRY(output_.file.close());
            return {};
        }
        if (files && files->failure) return unexpected(CoreError(*files->failure));
        if (output_.failure) return unexpected(CoreError(*output_.failure));
        return unexpected(archive_error(archive_));
    }

private:
    Result<void> add_entry(std::string_view name, zip_source_t* source) {
        const zip_int64_t index = zip_file_add(archive_, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return unexpected(archive_error(archive_));
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive_, entry, ZIP_CM_DEFLATE, deflate_level) != 0 ||
            zip_file_set_dostime(archive_, entry, entry_dos_time, entry_dos_date, 0) != 0 ||
            zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, entry_unix_mode << 16) != 0)
            return unexpected(archive_error(archive_));
        return {};
    }

    OutputState output_;
    platform::EntryStatus part_file_;
    zip_t* archive_ = nullptr;
    std::string manifest_text_;
    std::vector<std::unique_ptr<FileEntryState>> file_states_;
};

// ---- the walk ----

// "profile/" and the relative path's components joined with "/", each as
// UTF-8 text (invalid bytes become U+FFFD); a backslash is a separator too.
std::string entry_name_for(const fs::path& relative) {
    std::string name(archive::profile_entry_prefix);
    bool first = true;
    for (const fs::path& component : relative) {
        if (!first) name += '/';
        name += text::to_valid_utf8(component.native());
        first = false;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

struct Folder {
    std::optional<DirectoryHandle> handle;  // none for the root, held by ProfileFiles
    fs::path relative;
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Depth first in listing order: a subfolder's files come before the rest of
// its folder's entries. Links and mount points are never entered nor added,
// neither are FIFOs, sockets and devices, nor the part file being written.
Result<void> add_profile_folder_to_archive(ArchiveBuilder& builder, ProfileFiles& files) {
    std::vector<Folder> stack;
    TRY_ASSIGN(std::vector<std::string> root_names, files.root().list());
    stack.push_back(Folder{std::nullopt, fs::path(), std::move(root_names), 0});
    while (!stack.empty()) {
        Folder& top = stack.back();
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string name = top.names[top.next++];
        const DirectoryHandle& folder = top.handle ? *top.handle : files.root();
        auto status = folder.entry(name);
        if (!status) {
            if (platform::is_missing(status.error())) continue;  // gone since the listing
            return unexpected(CoreError(status.error()));
        }
        if (is_left_out(name)) continue;
        fs::path relative = top.relative / name;
        switch (status->kind) {
            case EntryKind::Directory: {
                TRY_ASSIGN(DirectoryHandle child, folder.open_folder(name));
                if (child.device() != status->device || child.inode() != status->inode)
                    return unexpected(CoreError::io_text("folder changed during the export: " + relative.string()));
                TRY_ASSIGN(std::vector<std::string> names, child.list());
                stack.push_back(Folder{std::move(child), std::move(relative), std::move(names), 0});
                break;
            }
            case EntryKind::File: {
                if (builder.is_part_file(*status)) break;
                std::string entry_name = entry_name_for(relative);
                TRY(builder.add_file(std::move(entry_name), files, std::move(relative), status->size));
                break;
            }
            case EntryKind::Link:
            case EntryKind::MountPoint:
            case EntryKind::Other: break;
        }
    }
    return {};
}

// The profile folder, when it exists as a folder (a link to one counts).
Result<std::optional<ProfileFiles>> open_profile_folder(const CloneInstance& clone) {
    const fs::path profile(clone.profileDirectoryPath);
    const auto status = platform::read_entry(profile, platform::Links::Follow);
    if (!status || status->kind != EntryKind::Directory) return std::optional<ProfileFiles>();
    TRY_ASSIGN(DirectoryHandle root, DirectoryHandle::open(profile));
    return std::optional<ProfileFiles>(ProfileFiles(std::move(root)));
}

}  // namespace

fs::path archive_part_path(const fs::path& output_path) {
    fs::path part = output_path;
    part.replace_extension("zip.part");
    return part;
}

Result<std::uint64_t> export_clone_archive(const CloneInstance& clone, const fs::path& output_path) {
    if (auto failure = platform::lazy_library_failure(platform::LazyLibrary::Zip))
        return unexpected(CoreError::archive(std::move(*failure)));
    if (output_path.has_parent_path()) TRY(platform::create_directories(output_path.parent_path()));
    const fs::path part_path = archive_part_path(output_path);

    ArchiveBuilder builder;
    TRY(builder.open(part_path));
    const CloneArchiveManifest manifest{clone_archive_format_version, now_utc(), std::string(clone_archive_source_os),
                                        clone};
    TRY(builder.add_manifest(clone_archive_manifest_text(manifest)));

    TRY_ASSIGN(std::optional<ProfileFiles> files, open_profile_folder(clone));
    if (files) TRY(add_profile_folder_to_archive(builder, *files));
    TRY(builder.finish(files ? &*files : nullptr));

    TRY(platform::rename_replacing(part_path, output_path));
    TRY_ASSIGN(const platform::EntryStatus written, platform::read_entry(output_path, platform::Links::DoNotFollow));
    return written.size;
}

}  // namespace mirrovane
