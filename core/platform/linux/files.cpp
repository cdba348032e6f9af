// Linux backend: whole-file reads and crash-safe replacement.

#include "core/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mirrovane::platform {

namespace fs = std::filesystem;

std::optional<IoError> refuse_unusable_path(const fs::path& path) {
    if (path.native().find('\0') != std::string::npos)
        return IoError::with_text("path contains a NUL byte: " + path.native().substr(0, path.native().find('\0')));
    return std::nullopt;
}

bool is_missing(const IoError& error) { return error.os_code == ENOENT || error.os_code == ENOTDIR; }

namespace {

IoError last_error() { return IoError::from_os(errno); }

// Writes everything, retrying short writes and interruptions.
bool write_all(int fd, std::string_view content) {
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

}  // namespace

Expected<std::string, IoError> read_whole_file(const fs::path& path) {
    if (auto refused = refuse_unusable_path(path)) return unexpected(*refused);
    // Opened without blocking so that a FIFO or a device named where a file is
    // expected is refused at once instead of hanging the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return unexpected(last_error());
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const IoError error = last_error();
        ::close(fd);
        return unexpected(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode)) return unexpected(IoError::from_os(EISDIR));
        return unexpected(IoError::with_text(path.native() + " is not a regular file"));
    }
    std::string content;
    std::size_t filled = 0;
    content.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096);
    for (;;) {
        if (filled == content.size()) content.resize(content.size() * 2);
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            const IoError error = last_error();
            ::close(fd);
            return unexpected(error);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    content.resize(filled);
    return content;
}

Expected<void, IoError> replace_file(const fs::path& target, std::string_view content, FileMode mode,
                                     const fs::path& temporary, Durability durability) {
    const bool durable = durability == Durability::Durable;
    if (auto refused = refuse_unusable_path(target)) return unexpected(*refused);
    if (auto refused = refuse_unusable_path(temporary)) return unexpected(*refused);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return unexpected(last_error());
    // An existing temporary file keeps its old mode; the target must not.
    if (::fchmod(fd, mode) != 0 || !write_all(fd, content) || (durable && ::fsync(fd) != 0)) {
        const IoError error = last_error();
        ::close(fd);
        ::unlink(temporary.c_str());
        return unexpected(error);
    }
    if (::close(fd) != 0) {
        const IoError error = last_error();
        ::unlink(temporary.c_str());
        return unexpected(error);
    }
    auto renamed = rename_replacing(temporary, target, durability);
    if (!renamed) ::unlink(temporary.c_str());
    return renamed;
}

Expected<void, IoError> rename_replacing(const fs::path& from, const fs::path& to, Durability durability) {
    if (auto refused = refuse_unusable_path(from)) return unexpected(*refused);
    if (auto refused = refuse_unusable_path(to)) return unexpected(*refused);
    if (::rename(from.c_str(), to.c_str()) != 0) return unexpected(last_error());
    if (durability != Durability::Durable) return {};
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor >= 0) {
        ::fsync(folder_descriptor);
        ::close(folder_descriptor);
    }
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
    if (!parent.empty() && parent != folder) {
        auto made = create_directories(parent, mode);
        if (!made) return made;
    }
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return unexpected(last_error());
    return {};
}

}  // namespace mirrovane::platform
