// Linux backend: pread/pwrite files for archives.

#include "core/platform/archive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/linux/create_afresh.h"
#include "core/platform/linux/owned_descriptor.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"

namespace mirrovane::platform {

// Gives archives positioned reads and writes on Linux, and lets a new file reach its target's name
// only once its content is complete. A file from create_for starts without a name, or under a
// random one where the file system has no unnamed files; write_at fills it, then put_in_place
// syncs it, links it to a name if it has none, and renames it over the target. naming_ tracks that
// progress and decides whether destruction unlinks path_. Both classes own one descriptor, hand it
// on when moved, and read through the same pread loop.
bool backslash_separates_paths() { return false; }

namespace fs = std::filesystem;

namespace {

using linux_backend::close_quietly;
using linux_backend::OwnedDescriptor;

// Reads errno, so it has to run before any other call that may change it.
IoError last_error() { return IoError::from_os(errno); }

// Leaving -1 behind keeps two objects from closing the same descriptor number after a move.
NativeHandle take(NativeHandle& descriptor) {
    const NativeHandle taken = descriptor;
    descriptor = -1;
    return taken;
}

// Reads from `offset` until the buffer is full or the file ends; the count
// read is short only at the end of the file.
Expected<std::size_t, IoError> read_fully_at(NativeHandle descriptor, std::uint64_t offset, std::span<char> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        // pread leaves the descriptor's own position alone, so reads at different offsets don't
        // disturb each other. Asking for 10 bytes at offset 95 of a 100-byte file gets 5, then 0
        // at offset 100, and the result is 5.
        const ssize_t got = ::pread(static_cast<int>(descriptor), buffer.data() + total, buffer.size() - total,
                                    static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(last_error());
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

}  // namespace

// ---- RandomAccessFile ----

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : descriptor_(take(other.descriptor_)), size_(other.size_) {}

// The self check matters because the held descriptor is closed before the other's is taken: a
// self-move would lose the open file.
RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
    if (this != &other) {
        close_quietly(descriptor_);
        descriptor_ = take(other.descriptor_);
        size_ = other.size_;
    }
    return *this;
}

RandomAccessFile::~RandomAccessFile() { close_quietly(descriptor_); }

Expected<RandomAccessFile, IoError> RandomAccessFile::open(const fs::path& path) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open. The type is checked
    // afterwards with fstat on the descriptor, so it describes the very file that was opened, even
    // if the path has changed since.
    OwnedDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor.is_open()) return unexpected(last_error());
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) return unexpected(last_error());
    if (!S_ISREG(info.st_mode)) return unexpected(IoError::from_os(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    return RandomAccessFile(descriptor.release(), static_cast<std::uint64_t>(info.st_size));
}

Expected<std::size_t, IoError> RandomAccessFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    return read_fully_at(descriptor_, offset, buffer);
}

// ---- OutputFile ----

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor_(take(other.descriptor_)), path_(std::move(other.path_)),
      naming_(std::exchange(other.naming_, Naming::Given)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The old name must go before path_ is overwritten, or the temporary would stay behind
        // with nobody to remove it. Resetting the other's naming_ then keeps its destructor from
        // unlinking the name taken over here.
        remove_own_name();
        close_quietly(descriptor_);
        descriptor_ = take(other.descriptor_);
        path_ = std::move(other.path_);
        naming_ = std::exchange(other.naming_, Naming::Given);
    }
    return *this;
}

OutputFile::~OutputFile() {
    remove_own_name();
    close_quietly(descriptor_);
}

// Does something only for OwnName. Going to Given makes a repeated call harmless and makes a later
// put_in_place refuse.
void OutputFile::remove_own_name() {
    if (naming_ == Naming::OwnName) ::unlink(path_.c_str());
    naming_ = Naming::Given;
}

namespace {

// "<target's name>.<16 random hex digits>.tmp" beside the target: a name no
// one else uses, so making it exclusively never meets someone's file.
fs::path fresh_name_beside(const fs::path& target) {
    return target.parent_path() / (target.filename().native() + "." + random_hex_digits(16) + ".tmp");
}

// ".mirrovane-scratch-<8 random hex digits>" in the folder.
fs::path scratch_name_in(const fs::path& folder) { return folder / (".mirrovane-scratch-" + random_hex_digits(8)); }

// A bare name such as "a.zip" has no parent, and an empty path can't be opened as a folder, hence
// ".".
fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// One hook with two effects: while set, it makes open_unnamed_in fail, and it is called with each
// fresh name about to be tried.
std::function<void(const fs::path&)>& no_unnamed_files_hook() {
    static std::function<void(const fs::path&)> hook;
    return hook;
}

// An unnamed file in `folder`, or -1 with errno set; a test may have the
// file system refuse them.
int open_unnamed_in(const char* folder, mode_t mode) {
    if (no_unnamed_files_hook()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder, O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
}

// Runs just before the exclusive create, so a test can plant an entry at that name and force the
// next attempt.
void before_fresh_name(const fs::path& name) {
    if (no_unnamed_files_hook()) no_unnamed_files_hook()(name);
}

// Bounds both the creation of a named file and the linking of an unnamed one.
constexpr int fresh_name_attempts = 16;

// A new file in `folder`: without a name, or where the file system has no
// unnamed files, at the first free name of a few that `fresh_name` gives
// (made exclusively, never through a link). The name stays empty for an
// unnamed file.
struct NewFile {
    OwnedDescriptor descriptor;
    fs::path name;
};
Expected<NewFile, IoError> create_unnamed_else_fresh(const fs::path& folder, mode_t mode,
                                                     const std::function<fs::path()>& fresh_name) {
    OwnedDescriptor unnamed(open_unnamed_in(folder.c_str(), mode));
    if (unnamed.is_open()) return NewFile{std::move(unnamed), {}};
    // These codes are taken as "no unnamed files here" and lead to the named way; others, such as
    // a full disk or a denied folder, are returned at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return unexpected(last_error());
    for (int attempt = 0; attempt < fresh_name_attempts; ++attempt) {
        fs::path name = fresh_name();
        before_fresh_name(name);
        OwnedDescriptor named(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (named.is_open()) return NewFile{std::move(named), std::move(name)};
        // Only a taken name is worth another try, since a new name wouldn't cure the other errors.
        if (errno != EEXIST) return unexpected(last_error());
    }
    return unexpected(IoError::from_os(EEXIST));
}

}  // namespace

// The file is made in the target's own folder so that the final rename stays within one file
// system. A target ending in a slash has no file name and is refused as a folder.
Expected<OutputFile, IoError> OutputFile::create_for(const fs::path& target, FileMode mode) {
    if (auto refused = refuse_unusable_path(target)) return unexpected(*refused);
    if (target.filename().empty()) return unexpected(IoError::from_os(EISDIR));
    TRY_ASSIGN(NewFile made, create_unnamed_else_fresh(folder_of(target), static_cast<mode_t>(mode),
                                                       [&target] { return fresh_name_beside(target); }));
    // The name chosen here doesn't exist yet; it is the first one put_in_place tries to link.
    // Unnamed keeps the destructor from unlinking it meanwhile.
    if (made.name.empty()) return OutputFile(made.descriptor.release(), fresh_name_beside(target), Naming::Unnamed);
    return OutputFile(made.descriptor.release(), std::move(made.name), Naming::OwnName);
}

Expected<void, IoError> OutputFile::put_in_place(const fs::path& target) {
    if (auto refused = refuse_unusable_path(target)) return unexpected(*refused);
    if (naming_ == Naming::Given)
        return unexpected(IoError::with_text("the file for " + target.native() + " is not waiting for its name"));
    // The content must be on disk before the name changes, or a power loss could leave the target
    // naming an incomplete file.
    TRY(sync());
    if (naming_ == Naming::Unnamed) {
        // The file is linked through its descriptor; /proc's link to it needs
        // no privilege, AT_EMPTY_PATH does where /proc is not mounted.
        const std::string by_descriptor = "/proc/self/fd/" + std::to_string(descriptor_);
        // linkat can't replace an existing entry, so the file first gets a free name and the
        // rename does the replacing. A taken name is swapped for a new random one, up to 16
        // attempts. A failure here leaves the file Unnamed, so put_in_place may be called again.
        for (int attempt = 0;; ++attempt) {
            if (::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            // When this second linkat fails too, the check below sees its errno, so a name taken
            // here also leads to a new one.
            if (errno == ENOENT && ::linkat(descriptor_, "", AT_FDCWD, path_.c_str(), AT_EMPTY_PATH) == 0) break;
            if (errno != EEXIST || attempt + 1 == fresh_name_attempts) return unexpected(last_error());
            path_ = fresh_name_beside(target);
        }
        // Set before the rename, so that from now on a failure or destruction removes the linked
        // name.
        naming_ = Naming::OwnName;
    }
    if (auto renamed = rename_replacing(path_, target); !renamed) {
        remove_own_name();
        return renamed;
    }
    // The name now belongs to the finished file; left at OwnName, the destructor would delete the
    // target.
    naming_ = Naming::Given;
    path_ = target;
    return {};
}

Expected<OutputFile, IoError> OutputFile::create(const fs::path& path, FileMode mode) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    // Opened for writing only, so read_at fails on this file; those from create_for and
    // create_unnamed can be read back.
    const int descriptor = linux_backend::create_afresh(path, O_WRONLY, static_cast<mode_t>(mode));
    if (descriptor < 0) return unexpected(last_error());
    return OutputFile(descriptor, path);
}

Expected<OutputFile, IoError> OutputFile::create_unnamed(const fs::path& folder, FileMode mode) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    TRY_ASSIGN(NewFile made, create_unnamed_else_fresh(where, static_cast<mode_t>(mode),
                                                       [&where] { return scratch_name_in(where); }));
    // A file that got a name loses it as soon as it is open.
    if (!made.name.empty()) ::unlink(made.name.c_str());
    // With an empty path_, the steps noted for this file carry an empty path.
    return OutputFile(made.descriptor.release(), {});
}

Expected<std::size_t, IoError> OutputFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    return read_fully_at(descriptor_, offset, buffer);
}

// pwrite may take only part: if 6 of 10 bytes at offset 100 are written, the remaining 4 go to
// offset 106. An error midway leaves the earlier bytes in the file and notes no step.
Expected<void, IoError> OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    note_durable_step(DurableStep::Write, path_);
    return {};
}

// Asks the descriptor, not the path, so it works for a file without a name too.
Expected<EntryStatus, IoError> OutputFile::status() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return unexpected(last_error());
    EntryStatus status;
    status.kind = S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.device = static_cast<std::uint64_t>(info.st_dev);
    status.inode = static_cast<std::uint64_t>(info.st_ino);
    return status;
}

Expected<void, IoError> OutputFile::sync() {
    if (::fsync(descriptor_) != 0) return unexpected(last_error());
    note_durable_step(DurableStep::SyncFile, path_);
    return {};
}

// The descriptor is given up even when closing fails, so the destructor can't close a number that
// may since belong to another file. naming_ stays as it was: a file under its own name is still
// removed on destruction, and put_in_place has to come before this, as its sync needs the
// descriptor.
Expected<void, IoError> OutputFile::close() {
    if (!OwnedDescriptor(take(descriptor_)).close()) return unexpected(last_error());
    return {};
}

// An empty function brings unnamed files back.
void testing::set_no_unnamed_files(std::function<void(const fs::path& name)> before_each_fresh_name) {
    no_unnamed_files_hook() = std::move(before_each_fresh_name);
}

}  // namespace mirrovane::platform
