// Linux backend: pread/pwrite files for archives.

#include "core/platform/archive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/platform/files.h"
#include "core/platform/linux/create_afresh.h"
#include "core/platform/linux/owned_descriptor.h"
#include "core/platform/platform.h"

namespace mirrovane::platform {

bool backslash_separates_paths() { return false; }

namespace fs = std::filesystem;

namespace {

using linux_backend::close_quietly;
using linux_backend::OwnedDescriptor;

IoError last_error() { return IoError::from_os(errno); }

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
    : descriptor_(take(other.descriptor_)), path_(std::move(other.path_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close_quietly(descriptor_);
        descriptor_ = take(other.descriptor_);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutputFile::~OutputFile() { close_quietly(descriptor_); }

Expected<OutputFile, IoError> OutputFile::create(const fs::path& path, FileMode mode) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    const int descriptor = linux_backend::create_afresh(path, O_WRONLY, static_cast<mode_t>(mode));
    if (descriptor < 0) return unexpected(last_error());
    return OutputFile(descriptor, path);
}

Expected<OutputFile, IoError> OutputFile::create_unnamed(const fs::path& folder, FileMode mode) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    const char* where = folder.empty() ? "." : folder.c_str();
    const int descriptor = ::open(where, O_RDWR | O_TMPFILE | O_CLOEXEC, static_cast<mode_t>(mode));
    if (descriptor >= 0) return OutputFile(descriptor, {});
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return unexpected(last_error());
    // A file system without unnamed files: a new file of a random name,
    // removed as soon as it is open.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[8];
        fill_random(random);
        std::string name = ".mirrovane-scratch-";
        for (const std::uint8_t byte : random) name += "0123456789abcdef"[byte & 0x0F];
        const fs::path path = (folder.empty() ? fs::path(".") : folder) / name;
        const int named =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (named < 0) {
            if (errno == EEXIST) continue;
            return unexpected(last_error());
        }
        ::unlink(path.c_str());
        return OutputFile(named, {});
    }
    return unexpected(IoError::from_os(EEXIST));
}

Expected<std::size_t, IoError> OutputFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    return read_fully_at(descriptor_, offset, buffer);
}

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

Expected<void, IoError> OutputFile::close() {
    if (!OwnedDescriptor(take(descriptor_)).close()) return unexpected(last_error());
    return {};
}

}  // namespace mirrovane::platform
