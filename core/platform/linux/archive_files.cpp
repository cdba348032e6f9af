// Linux backend: pread/pwrite files for archives.

#include "core/platform/archive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/files.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

namespace {

IoError last_error() { return IoError::from_os(errno); }

void close_quietly(NativeHandle descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

NativeHandle take(NativeHandle& descriptor) {
    const NativeHandle taken = descriptor;
    descriptor = -1;
    return taken;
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
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return unexpected(last_error());
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        const IoError error = last_error();
        close_quietly(descriptor);
        return unexpected(error);
    }
    if (!S_ISREG(info.st_mode)) {
        close_quietly(descriptor);
        return unexpected(IoError::from_os(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    }
    return RandomAccessFile(descriptor, static_cast<std::uint64_t>(info.st_size));
}

Expected<std::size_t, IoError> RandomAccessFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t got = ::pread(descriptor_, buffer.data() + total, buffer.size() - total,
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

// ---- OutputFile ----

OutputFile::OutputFile(OutputFile&& other) noexcept : descriptor_(take(other.descriptor_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close_quietly(descriptor_);
        descriptor_ = take(other.descriptor_);
    }
    return *this;
}

OutputFile::~OutputFile() { close_quietly(descriptor_); }

Expected<OutputFile, IoError> OutputFile::create(const fs::path& path, FileMode mode) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0) return unexpected(last_error());
    return OutputFile(descriptor);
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
    return {};
}

Expected<void, IoError> OutputFile::close() {
    if (::close(take(descriptor_)) != 0) return unexpected(last_error());
    return {};
}

}  // namespace mirrovane::platform
