#pragma once
// Walks over folder trees on open folder handles. Every step names an entry
// directly inside an already open folder, and a final link is never followed,
// so an entry swapped for a link during a walk never leads the walk (or a
// removal, copy, size count, cache clean or export built on it) out of the
// tree. Links and folders where another mount begins are reported, never
// entered.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/platform/entries.h"
#include "core/platform/file_types.h"
#include "core/result.h"

namespace mirrovane::platform {

// An open file; closed with the object.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(NativeHandle descriptor) : descriptor_(descriptor) {}
    FileHandle(FileHandle&& other) noexcept : descriptor_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool is_open() const { return descriptor_ >= 0; }

    // Up to buffer.size() bytes; 0 at the end of the file.
    Expected<std::size_t, IoError> read_some(std::span<char> buffer);
    Expected<void, IoError> write_all(std::string_view bytes);
    Expected<void, IoError> sync();
    // The file's size now.
    Expected<std::uint64_t, IoError> size() const;

private:
    NativeHandle release() noexcept;
    NativeHandle descriptor_ = no_native_handle;
};

// A name as a folder listing gives it, with the kind the listing tells when
// it tells one: a Directory there may still be a mount point, and the entry
// may have changed since it was listed.
struct ListedEntry {
    std::string name;
    std::optional<EntryKind> kind;
};

// An open folder. Names given to its operations are single entry names
// (no "/"), resolved inside this folder only.
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    DirectoryHandle(DirectoryHandle&& other) noexcept;
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    // Opens a folder by path; links on the way are followed (the caller chose
    // the path).
    static Expected<DirectoryHandle, IoError> open(const std::filesystem::path& folder);
    // The same folder on a handle of its own (its own listing position), for
    // a second thread working in it.
    Expected<DirectoryHandle, IoError> reopen() const;

    // The entry, without following a link; a folder on another mount than
    // this one reads as MountPoint.
    Expected<EntryStatus, IoError> entry(std::string_view name) const;
    // Every name in the folder except "." and "..", in the file system's order.
    Expected<std::vector<std::string>, IoError> list() const;
    // The same names with their listed kinds, which spare a status read
    // wherever the kind alone decides.
    Expected<std::vector<ListedEntry>, IoError> list_with_kinds() const;

    // A folder inside this one; fails for a link or a mount point.
    Expected<DirectoryHandle, IoError> open_folder(std::string_view name) const;
    // A regular file for reading; fails for a link or anything else.
    Expected<FileHandle, IoError> open_file(std::string_view name) const;
    // A new file for writing; fails when anything (a link too) is there already.
    Expected<FileHandle, IoError> create_file(std::string_view name, FileMode mode) const;
    // A new folder, opened; fails when anything is there already.
    Expected<DirectoryHandle, IoError> make_folder(std::string_view name, FileMode mode) const;

    // Removes a non-folder entry (a link itself, never its target).
    Expected<void, IoError> remove_file(std::string_view name) const;
    // Removes an empty folder.
    Expected<void, IoError> remove_folder(std::string_view name) const;
    // Sets the permission bits of the entry `name`; a link is refused, never
    // followed.
    Expected<void, IoError> set_permissions(std::string_view name, FileMode mode) const;

    // The target text of the link `name` (never followed).
    Expected<std::string, IoError> read_link(std::string_view name) const;
    // A new symbolic link `name` holding `target`; fails when anything is there.
    Expected<void, IoError> make_link(std::string_view name, std::string_view target) const;
    // Copies the regular file `name`, which must still be the entry `seen`
    // (so nothing swapped in is ever opened), into `destination` as
    // `new_name` with its permission bits and modification time. A file or
    // link already there is replaced (a link itself, never written through);
    // a folder there is an error.
    Expected<void, IoError> copy_file_to(std::string_view name, const EntryStatus& seen,
                                         const DirectoryHandle& destination, std::string_view new_name) const;

    // Which folder this is; its device is the one mount points are told against.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

private:
    DirectoryHandle(NativeHandle descriptor, std::uint64_t device, std::uint64_t inode)
        : descriptor_(descriptor), device_(device), inode_(inode) {}
    NativeHandle descriptor_ = no_native_handle;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    // Whether a listing moved the handle's position off the folder's start
    // (a fresh handle needs no rewind before its first listing).
    mutable bool listed_ = false;
};

// The folders below an open root, entered one entry at a time like every
// step here (never through a link, never into another mount). The folder
// reached last stays open, so files that come folder by folder need no walk
// down for each.
class FolderDescent {
public:
    // With `missing_folder_mode`, a folder missing on the way is made with
    // that mode; without it, a missing folder fails the descent.
    explicit FolderDescent(DirectoryHandle root, std::optional<FileMode> missing_folder_mode = std::nullopt)
        : root_(std::move(root)), missing_folder_mode_(missing_folder_mode) {}

    const DirectoryHandle& root() const { return root_; }

    // The folder at `relative` (plain components only), the root itself for
    // an empty path; the handle stays valid until the next call.
    Expected<const DirectoryHandle*, IoError> folder(const std::filesystem::path& relative);

private:
    Expected<DirectoryHandle, IoError> enter(const DirectoryHandle& parent, std::string_view name) const;

    DirectoryHandle root_;
    std::optional<FileMode> missing_folder_mode_;
    std::optional<DirectoryHandle> last_;
    std::filesystem::path last_relative_;
};

struct WalkEntry {
    std::filesystem::path relative;  // below the walk's root; empty for the root
    std::string name;                // the entry's own name in its folder
    EntryStatus status;
    std::size_t depth = 0;  // 0 for the root
};

enum class WalkStep { Continue, SkipChildren };

class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;

    // Every entry, the root first and a folder before its contents. A
    // Directory is entered when this returns Continue; links, mount points,
    // files and other entries never are. `parent` holds the entry.
    virtual Expected<WalkStep, IoError> visit(const WalkEntry& entry, const DirectoryHandle& parent) = 0;

    // After the contents of an entered folder.
    virtual Expected<void, IoError> leave(const WalkEntry& entry, const DirectoryHandle& parent);

    // The root (or the folder holding it) cannot be read. The walk returns
    // what this returns; by default that error.
    virtual Expected<void, IoError> root_unreadable(const IoError& error);
};

// Where an entry named by a path stands: the folder that holds it and its
// own name in that folder, trailing slashes ignored.
struct EntryPlace {
    std::filesystem::path folder;
    std::string name;
};

// Nothing for a path without a name of its own ("/", ".", "..", "x/.."),
// which cannot be handled by name inside a folder.
std::optional<EntryPlace> split_entry_path(const std::filesystem::path& path);

// Walks the tree at `root`. The first error of the visitor or of reading a
// folder ends the walk and is returned; an entry that vanished between the
// listing and its reading is passed over.
Expected<void, IoError> walk_tree(const std::filesystem::path& root, TreeVisitor& visitor);

}  // namespace mirrovane::platform
