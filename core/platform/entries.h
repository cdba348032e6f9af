#pragma once
// What stands at a path, read with or without following links, symbolic
// link creation and the removal of a file or link by its path. A path holding a NUL byte never reaches a system call.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/errors.h"
#include "core/platform/platform.h"
#include "core/result.h"

namespace mirrovane::platform {

enum class EntryKind {
    File,        // a regular file
    Directory,   // a folder that may be entered
    Link,        // a symbolic link: never followed by a walk
    MountPoint,  // a folder where another mount begins: treated like a link
    Other,       // FIFO, socket, device
};

struct EntryStatus {
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;  // regular files only
    // Which object this is, so a walk can tell an entry swapped under it or a
    // destination that lies inside its own source.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The permission bits (0755), so a removal can tell a folder it must
    // first make writable.
    std::uint32_t permissions = 0;
};

enum class Links { Follow, DoNotFollow };

// With Links::Follow the kind is never Link; a dangling link is an error.
// With Links::DoNotFollow a folder on another mount than its parent folder
// reads as MountPoint.
Expected<EntryStatus, IoError> read_entry(const std::filesystem::path& path, Links links);

// Whether anything stands at `path`, links followed: a dangling link is
// nothing, and so is an empty path.
inline bool exists_following_links(const std::filesystem::path& path) {
    return read_entry(path, Links::Follow).has_value();
}

// Whether a folder stands at `path`, links followed.
inline bool is_folder_following_links(const std::filesystem::path& path) {
    const auto entry = read_entry(path, Links::Follow);
    return entry && entry->kind == EntryKind::Directory;
}

// When the entry at `path` (a link itself, never followed) was made, where
// the file system keeps that; nothing where it does not, or when nothing is
// there. A freed inode number goes to the next new entry at once, and only
// this tells that one from the object that had the number before.
std::optional<WallClock> entry_birth_time(const std::filesystem::path& path);

// A symbolic link at `link` pointing to `target`.
Expected<void, IoError> create_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes the entry at `path` unless it is a folder: a link itself, never
// what it points at.
Expected<void, IoError> remove_entry(const std::filesystem::path& path);

}  // namespace mirrovane::platform
