// Linux backend: entry reads (statx, falling back to fstatat where the call is
// missing or filtered) and symbolic links.

#include "core/platform/entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/platform/files.h"
#include "core/platform/linux/entry_status.h"

namespace mirrovane::platform {

namespace linux_backend {

namespace {

// Pipes, sockets and devices all become Other. Link can come up only when the status was read
// without following links.
EntryKind kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Other;
}

struct RawStatus {
    mode_t mode = 0;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool is_mount_root = false;
};

// statx where it works; seccomp filters in some containers return ENOSYS or
// EPERM, and there fstatat gives everything but the mount-root attribute.
bool raw_status(int folder, const char* name, int flags, RawStatus& out) {
    struct statx extended {};
    if (::statx(folder, name, flags | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO, &extended) == 0) {
        out.mode = extended.stx_mode;
        out.size = extended.stx_size;
        // Joined into one number so that it compares directly with the st_dev that read_entry
        // takes from the parent folder.
        out.device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        out.inode = extended.stx_ino;
        // The mask tells whether the attribute is reported at all; without it a clear bit would
        // mean unknown, not that this is no mount root.
        out.is_mount_root = (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                            (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        return true;
    }
    // Errors such as ENOENT are real answers about the entry, so they go back with errno untouched
    // for the caller to turn into an IoError.
    if (errno != ENOSYS && errno != EPERM) return false;
    struct stat plain {};
    if (::fstatat(folder, name, &plain, flags) != 0) return false;
    out.mode = plain.st_mode;
    out.size = static_cast<std::uint64_t>(plain.st_size);
    out.device = plain.st_dev;
    out.inode = plain.st_ino;
    out.is_mount_root = false;
    return true;
}

EntryStatus to_entry_status(const RawStatus& raw) {
    EntryStatus status;
    status.kind = kind_of(raw.mode);
    status.size = status.kind == EntryKind::File ? raw.size : 0;
    status.device = raw.device;
    status.inode = raw.inode;
    status.permissions = raw.mode & 07777;
    return status;
}

}  // namespace

Expected<EntryStatus, IoError> entry_status_at(int folder, const char* name, bool follow_links,
                                               std::optional<std::uint64_t> parent_device) {
    RawStatus raw;
    if (!raw_status(folder, name, follow_links ? 0 : AT_SYMLINK_NOFOLLOW, raw))
        return unexpected(IoError::from_os(errno));
    EntryStatus status = to_entry_status(raw);
    // With parent device 5, a folder on device 7 becomes a MountPoint by the comparison, while a
    // bind mount that is also on 5 needs the mount-root flag. A folder reached by following links
    // stays a Directory.
    if (!follow_links && status.kind == EntryKind::Directory &&
        (raw.is_mount_root || (parent_device && *parent_device != raw.device)))
        status.kind = EntryKind::MountPoint;
    return status;
}

Expected<DescriptorStatus, IoError> descriptor_status(int descriptor) {
    RawStatus raw;
    // The empty name with AT_EMPTY_PATH makes the descriptor itself the subject. A mount root
    // keeps the kind Directory here and is told by the separate flag.
    if (!raw_status(descriptor, "", AT_EMPTY_PATH, raw)) return unexpected(IoError::from_os(errno));
    return DescriptorStatus{to_entry_status(raw), raw.is_mount_root};
}

}  // namespace linux_backend

namespace {

// "a/b/" names the entry "a/b" itself; a trailing slash would make the
// system follow a final link.
std::string without_trailing_slashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

Expected<EntryStatus, IoError> read_entry(const std::filesystem::path& path, Links links) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    if (path.empty()) return unexpected(IoError::from_os(ENOENT));
    if (links == Links::Follow) return linux_backend::entry_status_at(AT_FDCWD, path.c_str(), true, std::nullopt);

    const std::filesystem::path entry = without_trailing_slashes(path.native());
    std::optional<std::uint64_t> parent_device;
    // For "a" the parent path is empty and stands for the current folder, read below as "."; "/"
    // has no file name, so no parent device is compared.
    const std::filesystem::path parent = entry.has_filename() ? entry.parent_path() : std::filesystem::path();
    if (entry.has_filename()) {
        struct stat parent_status {};
        // stat follows links, giving the device of the folder the entry really lies in. A failure
        // here leaves the device unset, and the entry's own read reports the error.
        if (::stat(parent.empty() ? "." : parent.c_str(), &parent_status) == 0) parent_device = parent_status.st_dev;
    }
    return linux_backend::entry_status_at(AT_FDCWD, entry.c_str(), false, parent_device);
}

std::optional<WallClock> entry_birth_time(const std::filesystem::path& path) {
    if (refuse_unusable_path(path) || path.empty()) return std::nullopt;
    struct statx extended {};
    const std::string entry = without_trailing_slashes(path.native());
    if (::statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &extended) != 0 ||
        (extended.stx_mask & STATX_BTIME) == 0)
        return std::nullopt;
    return WallClock{extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec};
}

Expected<void, IoError> create_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (auto refused = refuse_unusable_path(target)) return unexpected(*refused);
    if (auto refused = refuse_unusable_path(link)) return unexpected(*refused);
    // The target is stored as text and need not exist; an entry already at the link's name makes
    // the call fail with EEXIST.
    if (::symlink(target.c_str(), link.c_str()) != 0) return unexpected(IoError::from_os(errno));
    return {};
}

Expected<void, IoError> remove_entry(const std::filesystem::path& path) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    // unlink takes away a link itself and not what it points to, and it refuses folders.
    if (::unlink(path.c_str()) != 0) return unexpected(IoError::from_os(errno));
    return {};
}

}  // namespace mirrovane::platform
