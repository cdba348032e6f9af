// Linux backend: the folder-handle steps a tree copy needs, on readlinkat,
// symlinkat and copy_file_range, each naming one entry inside an open folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "core/platform/linux/entry_status.h"
#include "core/platform/linux/owned_descriptor.h"
#include "core/platform/tree_walk.h"

namespace mirrovane::platform {

namespace {

using linux_backend::OwnedDescriptor;
using linux_backend::refuse_entry_name;

// Reads errno, so call it straight after the failing call; any system call in between, a close
// included, can overwrite the value.
IoError last_error() { return IoError::from_os(errno); }

// The source opened for reading, checked to be the regular file that was seen.
Expected<OwnedDescriptor, IoError> open_seen_file(int folder, const std::string& name, const EntryStatus& seen,
                                                  struct stat& info) {
    if (seen.kind != EntryKind::File) return unexpected(IoError::with_text("not a regular file: " + name));
    OwnedDescriptor descriptor(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor.is_open()) return unexpected(last_error());
    if (::fstat(descriptor.get(), &info) != 0) return unexpected(last_error());
    if (!S_ISREG(info.st_mode) || info.st_ino != seen.inode)
        return unexpected(IoError::with_text("entry changed while it was opened: " + name));
    return descriptor;
}

// A new file at `name`. Whatever non-folder entry is there (a file, a link,
// a FIFO) is unlinked first, so the copy never opens or follows it.
Expected<OwnedDescriptor, IoError> create_replacing(int folder, const std::string& name, std::uint64_t folder_device) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        OwnedDescriptor descriptor(::openat(folder, name.c_str(), flags, 0600));
        if (descriptor.is_open()) return descriptor;
        if (errno != EEXIST || attempt > 0) break;
        auto there = linux_backend::entry_status_at(folder, name.c_str(), false, folder_device);
        if (!there) return unexpected(there.error());
        if (there->kind == EntryKind::Directory || there->kind == EntryKind::MountPoint)
            return unexpected(IoError::from_os(EISDIR));
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return unexpected(last_error());
    }
    return unexpected(last_error());
}

// Copies from the current offset of both descriptors until read reports the end, so both must
// still stand at the start when a whole file is wanted.
Expected<void, IoError> copy_by_reading(int from, int to) {
    // Only what read() filled is used; clearing 128 KiB for every file copied
    // would be wasted.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    std::array<char, std::size_t{128} * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(last_error());
        }
        if (got == 0) return {};
        // A write may take only part of the buffer. With 131072 bytes read and 100000 written, the
        // next round writes the remaining 31072 from offset 100000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return unexpected(last_error());
            }
            done += written;
        }
    }
}

// The kernel copies (and may share extents) where it can; file systems and
// kernels without that get a plain read and write. The size seen at the open
// is what is copied; an empty-looking file is still read to its end.
Expected<void, IoError> copy_contents(int from, int to, std::uint64_t size) {
    constexpr std::uint64_t unknown_size_chunk = std::uint64_t{1024} * 1024;
    std::uint64_t copied = 0;
    for (;;) {
        // With a size of 3 MiB and 1 MiB moved so far, this asks for 2 MiB. With a size of 0 it
        // asks for 1 MiB each round until the source ends.
        const std::uint64_t wanted = copied < size ? size - copied : unknown_size_chunk;
        // Null offsets make the kernel use and advance the descriptors' own offsets, so each round
        // continues where the last one stopped.
        const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(wanted), 0);
        if (moved < 0) {
            if (errno == EINTR) continue;
            // Falling back is allowed only while nothing has been copied, when both offsets are
            // still at the start. Later on, the same codes are reported as real errors.
            if (copied == 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
                return copy_by_reading(from, to);
            return unexpected(last_error());
        }
        if (moved == 0) return {};
        copied += static_cast<std::uint64_t>(moved);
        if (size > 0 && copied >= size) return {};
    }
}

}  // namespace

Expected<std::string, IoError> DirectoryHandle::read_link(std::string_view name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    const std::string entry(name);
    // readlinkat adds no terminator and cuts a long target without an error, so a result that
    // fills the buffer may be incomplete. A 255-byte target fits in 256; a 256-byte one is read
    // again with 512.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(descriptor_, entry.c_str(), target.data(), target.size());
        if (length < 0) return unexpected(last_error());
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

Expected<void, IoError> DirectoryHandle::make_link(std::string_view name, std::string_view target) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    // A NUL would end the C string early and create a link to a shorter target than the one asked
    // for. The target is otherwise stored as given, without checking that it exists.
    if (target.empty() || target.find('\0') != std::string_view::npos)
        return unexpected(IoError::with_text("not a usable link target"));
    if (::symlinkat(std::string(target).c_str(), descriptor_, std::string(name).c_str()) != 0)
        return unexpected(last_error());
    return {};
}

Expected<void, IoError> DirectoryHandle::copy_file_to(std::string_view name, const EntryStatus& seen,
                                                      const DirectoryHandle& destination,
                                                      std::string_view new_name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    if (auto refused = refuse_entry_name(new_name)) return unexpected(*refused);
    struct stat info {};
    TRY_ASSIGN(const OwnedDescriptor from, open_seen_file(descriptor_, std::string(name), seen, info));
    TRY_ASSIGN(OwnedDescriptor to,
               create_replacing(destination.descriptor_, std::string(new_name), destination.device_));

    TRY(copy_contents(from.get(), to.get(), static_cast<std::uint64_t>(info.st_size)));
    if (::fchmod(to.get(), info.st_mode & 07777) != 0) return unexpected(last_error());
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(to.get(), times) != 0) return unexpected(last_error());
    // A delayed write error shows up at the close.
    if (!to.close()) return unexpected(last_error());
    return {};
}

}  // namespace mirrovane::platform
