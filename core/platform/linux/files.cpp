// Linux backend: whole-file reads and crash-safe replacement.

#include "core/platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/platform/linux/create_afresh.h"
#include "core/platform/linux/owned_descriptor.h"
#include "core/platform/platform_testing.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;
using linux_backend::OwnedDescriptor;

std::optional<IoError> refuse_unusable_path(const fs::path& path) {
    // The system calls take c_str(), which ends at the first NUL, so a path of "a", NUL and "b"
    // would act on "a". The message likewise keeps only the part before the NUL.
    if (path.native().find('\0') != std::string::npos)
        return IoError::with_text("path contains a NUL byte: " + path.native().substr(0, path.native().find('\0')));
    return std::nullopt;
}

// ENOTDIR counts as missing too: when "a" is a plain file, nothing can exist at "a/b".
bool is_missing(const IoError& error) { return error.os_code == ENOENT || error.os_code == ENOTDIR; }

namespace {

IoError last_error() { return IoError::from_os(errno); }

// Writes everything, retrying short writes and interruptions.
bool write_all(int fd, std::string_view content) {
    // A short write only shortens the view: of 10 bytes with 4 written, the next round offers the
    // remaining 6. Empty content succeeds without a write.
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A buffer of megabytes would take a trap per page as it fills; one call
// maps them all. Best effort: a kernel without it leaves the traps.
void prefault(char* buffer, std::size_t size) {
    constexpr std::size_t large = std::size_t{1} << 20;
    if (size < large) return;
    // With 4096-byte pages, a buffer starting 16 bytes into a page gives first = buffer + 4080,
    // and one starting on a boundary gives buffer itself through the outer remainder. An end 100
    // bytes into a page moves last back by 100.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages only: the first page boundary at or after the buffer's
    // start up to the last one at or before its end.
    char* const first = buffer + (page - reinterpret_cast<std::uintptr_t>(buffer) % page) % page;
    char* const last = buffer + size - reinterpret_cast<std::uintptr_t>(buffer + size) % page;
#ifdef MADV_POPULATE_WRITE
    if (last > first) ::madvise(first, static_cast<std::size_t>(last - first), MADV_POPULATE_WRITE);
#endif
}

}  // namespace

namespace {

struct DurableStepObservers {
    std::mutex mutex;
    std::atomic<bool> watched{false};
    testing::DurableStepObserver observer;
};

DurableStepObservers& durable_step_observers() {
    static DurableStepObservers observers;
    return observers;
}

}  // namespace

void testing::set_durable_step_observer(DurableStepObserver observer) {
    DurableStepObservers& observers = durable_step_observers();
    const std::lock_guard lock(observers.mutex);
    observers.watched = static_cast<bool>(observer);
    observers.observer = std::move(observer);
}

void note_durable_step(DurableStep step, const fs::path& path) {
    DurableStepObservers& observers = durable_step_observers();
    // A relaxed load suffices because it decides only whether to take the mutex; the observer is
    // tested again under it, as it may have been removed in between.
    if (!observers.watched.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(observers.mutex);
    // Runs with the mutex held, so calls come one at a time, and an observer must not set an
    // observer or call a function that notes a step: the mutex is not recursive.
    if (observers.observer) observers.observer(step, path);
}

namespace linux_backend {

int create_afresh(const fs::path& path, int access, mode_t mode) {
    // A FIFO left at the name would block an open for writing, and a hard link
    // would have the write land in the linked file: whatever stands there goes,
    // and the exclusive create then makes a new regular file or fails.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    note_durable_step(DurableStep::Clear, path);
    return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace linux_backend

namespace {

struct RegularFile {
    int fd;
    std::uint64_t size;
    FileVersion version;
};

std::int64_t nanoseconds_of(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileVersion version_of(const struct stat& info) {
    return FileVersion{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::uint64_t>(info.st_size), nanoseconds_of(info.st_mtim),
                       nanoseconds_of(info.st_ctim)};
}

// Opened without blocking so that a FIFO or a device named where a file is
// expected is refused at once instead of hanging the caller.
Expected<RegularFile, IoError> open_regular_file(const fs::path& path) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.is_open()) return unexpected(last_error());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return unexpected(last_error());
    if (!S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) return unexpected(IoError::from_os(EISDIR));
        return unexpected(IoError::with_text(path.native() + " is not a regular file"));
    }
    return RegularFile{fd.release(), static_cast<std::uint64_t>(info.st_size), version_of(info)};
}

}  // namespace

OpenedFile::OpenedFile(OpenedFile&& other) noexcept : handle_(other.handle_), version_(other.version_) {
    other.handle_ = no_native_handle;
}

OpenedFile::~OpenedFile() { linux_backend::close_quietly(static_cast<int>(handle_)); }

// Advances the descriptor's own position, so successive calls walk through the file. The count may
// be less than the buffer, and 0 for a non-empty buffer means the end.
Expected<std::size_t, IoError> OpenedFile::read_some(std::span<char> buffer) const {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return unexpected(last_error());
    }
}

// Reads by position and leaves the one read_some uses untouched.
Expected<std::size_t, IoError> OpenedFile::read_at(std::span<char> buffer, std::uint64_t offset) const {
    for (;;) {
        const ssize_t got =
            ::pread(static_cast<int>(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return unexpected(last_error());
    }
}

Expected<OpenedFile, IoError> open_for_reading(const fs::path& path) {
    TRY_ASSIGN(const RegularFile file, open_regular_file(path));
    return OpenedFile(file.fd, file.version);
}

Expected<FileVersion, IoError> file_version(const fs::path& path) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return unexpected(last_error());
    return version_of(info);
}

Expected<std::string, IoError> read_whole_file(const fs::path& path) {
    TRY_ASSIGN(const OpenedFile file, open_for_reading(path));
    return read_to_end(file);
}

Expected<std::string, IoError> read_to_end(const OpenedFile& file) {
    std::string content;
    std::size_t filled = 0;
    const std::uint64_t size = file.size_when_opened();
    const std::size_t expected = size > 0 ? static_cast<std::size_t>(size) + 1 : 4096;
    content.reserve(expected);
    prefault(content.data(), expected);
    content.resize(expected);
    for (;;) {
        if (filled == content.size()) content.resize(content.size() * 2);
        TRY_ASSIGN(const std::size_t got,
                   file.read_some(std::span<char>(content.data() + filled, content.size() - filled)));
        if (got == 0) break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

Expected<void, IoError> replace_file(const fs::path& target, std::string_view content, FileMode mode,
                                     const fs::path& temporary, Durability durability) {
    return replace_file(target, std::span<const std::string_view>(&content, 1), mode, temporary, durability);
}

namespace {

// Copies `length` bytes at `offset` of `source` to the end of `target`: by
// the system where it can, else through a buffer.
bool copy_range(int source, int target, std::uint64_t offset, std::uint64_t length) {
    // copy_file_range advances this itself, so a fallback midway carries on where the system copy
    // stopped. The source's own position is neither used nor moved.
    auto at = static_cast<off_t>(offset);
    bool by_system = true;
    char buffer[64 * 1024];
    while (length > 0) {
        if (by_system) {
            const ssize_t copied = ::copy_file_range(source, &at, target, nullptr, length, 0);
            if (copied > 0) {
                length -= static_cast<std::uint64_t>(copied);
                continue;
            }
            if (copied == 0) {
                errno = EIO;  // the source ended early
                return false;
            }
            if (errno == EINTR) continue;
            // With these errors plain reading and writing may still succeed, so the loop changes
            // over for the rest of the range; an error such as ENOSPC is final.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return false;
            by_system = false;
        }
        const ssize_t got = ::pread(source, buffer, std::min<std::uint64_t>(length, sizeof buffer), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {
            errno = EIO;
            return false;
        }
        if (!write_all(target, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
        at += got;
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// Writes the temporary in full and, when durable, syncs it; on failure the
// temporary is gone again.
Expected<void, IoError> write_temporary(const fs::path& target, FileMode mode, const fs::path& temporary,
                                        Durability durability, const std::function<bool(int)>& write) {
    const bool durable = durability == Durability::Durable;
    if (auto refused = refuse_unusable_path(target)) return unexpected(*refused);
    if (auto refused = refuse_unusable_path(temporary)) return unexpected(*refused);
    OwnedDescriptor fd(linux_backend::create_afresh(temporary, O_WRONLY, static_cast<mode_t>(mode)));
    if (!fd.is_open()) return unexpected(last_error());
    // The creation mode passed through the umask; the target's must not.
    const auto write_and_sync = [&] {
        if (::fchmod(fd.get(), mode) != 0) return false;
        if (!write(fd.get())) return false;
        note_durable_step(DurableStep::Write, temporary);
        if (!durable) return true;
        if (::fsync(fd.get()) != 0) return false;
        note_durable_step(DurableStep::SyncFile, temporary);
        return true;
    };
    if (!write_and_sync() || !fd.close()) {
        const IoError error = last_error();
        ::unlink(temporary.c_str());
        return unexpected(error);
    }
    return {};
}

// Renames a written temporary over its target; a temporary that cannot be
// renamed is removed.
Expected<void, IoError> put_temporary_in_place(const fs::path& temporary, const fs::path& target,
                                               Durability durability) {
    auto renamed = rename_replacing(temporary, target, durability);
    // rename_replacing fails only while the temporary still has its own name, at the rename or
    // before it, so this never removes a file already in place.
    if (!renamed) ::unlink(temporary.c_str());
    return renamed;
}

Expected<void, IoError> replace_file_writing(const fs::path& target, FileMode mode, const fs::path& temporary,
                                             Durability durability, const std::function<bool(int)>& write) {
    TRY(write_temporary(target, mode, temporary, durability, write));
    return put_temporary_in_place(temporary, target, durability);
}

}  // namespace

Expected<void, IoError> replace_file(const fs::path& target, std::span<const std::string_view> pieces, FileMode mode,
                                     const fs::path& temporary, Durability durability) {
    return replace_file_writing(target, mode, temporary, durability, [&](int fd) {
        for (const std::string_view piece : pieces)
            if (!write_all(fd, piece)) return false;
        return true;
    });
}

Expected<PendingReplacement, IoError> prepare_replacement(const fs::path& target, std::span<const FilePiece> pieces,
                                                          const OpenedFile& source, FileMode mode,
                                                          const fs::path& temporary, Durability durability) {
    // Only the temporary is written here and the rename waits for put_in_place, so source may be
    // the old target itself, opened beforehand.
    TRY(write_temporary(target, mode, temporary, durability, [&](int fd) {
        for (const FilePiece& piece : pieces) {
            const bool written =
                piece.copied ? copy_range(static_cast<int>(source.native_handle()), fd, piece.offset, piece.length)
                             : write_all(fd, piece.text);
            if (!written) return false;
        }
        return true;
    }));
    return PendingReplacement(target, temporary, durability);
}

// Only one of the two objects stays pending, so only one destructor may remove the temporary.
PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), durability_(other.durability_),
      pending_(std::exchange(other.pending_, false)) {}

PendingReplacement::~PendingReplacement() {
    if (pending_) ::unlink(temporary_.c_str());
}

Expected<void, IoError> PendingReplacement::put_in_place() {
    if (!pending_) return unexpected(IoError::with_text("the replacement of " + target_.native() + " is not pending"));
    // Cleared first, because the call below either renames the temporary or removes it; the
    // destructor must not unlink whatever comes to stand at that name later. A second call gets
    // the error above.
    pending_ = false;
    return put_temporary_in_place(temporary_, target_, durability_);
}

Expected<void, IoError> rename_replacing(const fs::path& from, const fs::path& to, Durability durability) {
    if (auto refused = refuse_unusable_path(from)) return unexpected(*refused);
    if (auto refused = refuse_unusable_path(to)) return unexpected(*refused);
    if (::rename(from.c_str(), to.c_str()) != 0) return unexpected(last_error());
    note_durable_step(DurableStep::Rename, from);
    if (durability != Durability::Durable) return {};
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    const OwnedDescriptor folder_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_descriptor.is_open() && ::fsync(folder_descriptor.get()) == 0)
        note_durable_step(DurableStep::SyncFolder, folder);
    return {};
}

Expected<void, IoError> rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (auto refused = refuse_unusable_path(from)) return unexpected(*refused);
    if (auto refused = refuse_unusable_path(to)) return unexpected(*refused);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag: the name is checked first instead,
        // which leaves a moment in which another writer may take it.
        if (errno != EINVAL && errno != ENOSYS) return unexpected(last_error());
        struct stat existing {};
        if (::lstat(to.c_str(), &existing) == 0) return unexpected(IoError::from_os(EEXIST));
        if (errno != ENOENT) return unexpected(last_error());
        if (::rename(from.c_str(), to.c_str()) != 0) return unexpected(last_error());
    }
    note_durable_step(DurableStep::Rename, from);
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    const OwnedDescriptor folder_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_descriptor.is_open() && ::fsync(folder_descriptor.get()) == 0)
        note_durable_step(DurableStep::SyncFolder, folder);
    return {};
}

Expected<void, IoError> create_directories(const fs::path& folder, FileMode mode) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return unexpected(IoError::from_os(EEXIST));
    }
    const fs::path parent = folder.parent_path();
    // Parents come first: for "a/b/c" the recursion makes "a", then "a/b". It ends at an existing
    // folder, an empty parent, or the root, which is its own parent.
    if (!parent.empty() && parent != folder) {
        auto made = create_directories(parent, mode);
        if (!made) return made;
    }
    // EEXIST is accepted because another process may make the folder after the stat above, and
    // because "a/b/" has the parent "a/b", made just before.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return unexpected(last_error());
    return {};
}

Expected<std::optional<fs::path>, IoError> create_directories_made(const fs::path& folder, FileMode mode) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    // The topmost missing folder on the way: what create_directories makes.
    std::optional<fs::path> first_made;
    for (fs::path probe = folder; !probe.empty(); probe = probe.parent_path()) {
        struct stat info {};
        if (::stat(probe.c_str(), &info) == 0) break;
        if (errno != ENOENT) break;
        first_made = probe;
        if (probe == probe.parent_path()) break;
    }
    TRY(create_directories(folder, mode));
    return first_made;
}

Expected<std::uint64_t, IoError> available_space(const fs::path& path) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    fs::path probe = path.empty() ? fs::path(".") : path;
    for (;;) {
        struct statvfs info {};
        if (::statvfs(probe.c_str(), &info) == 0)
            return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
        if (errno != ENOENT || probe == "." || !probe.has_relative_path()) return unexpected(last_error());
        probe = probe.parent_path();
        if (probe.empty()) probe = ".";
    }
}

}  // namespace mirrovane::platform
