// Linux backend: the private runtime folder for process-id records.

#include "core/platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/platform/files.h"
#include "core/platform/platform.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

fs::path runtime_records_folder() {
    if (auto runtime = environment_variable("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/')
        return fs::path(*runtime) / "mirrovane-runtime";
    return temp_folder() / ("mirrovane-runtime-" + std::to_string(::getuid()));
}

Expected<void, IoError> check_private_folder(const fs::path& folder, MissingFolder missing) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT || missing == MissingFolder::Refuse) return unexpected(IoError::from_os(errno));
        if (folder.has_parent_path()) TRY(platform::create_directories(folder.parent_path()));
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(IoError::from_os(errno));
        if (::lstat(folder.c_str(), &status) != 0) return unexpected(IoError::from_os(errno));
    }
    if (S_ISLNK(status.st_mode))
        return unexpected(IoError::with_text("runtime folder is a link: " + folder.string()));
    if (!S_ISDIR(status.st_mode)) return unexpected(IoError::from_os(ENOTDIR));
    if (status.st_uid != ::geteuid())
        return unexpected(IoError::with_text("runtime folder belongs to another user: " + folder.string()));
    if ((status.st_mode & 0077) != 0 && missing == MissingFolder::Create) {
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return unexpected(IoError::from_os(errno));
        const int changed = ::fchmod(descriptor, 0700);
        const int error = errno;
        ::close(descriptor);
        if (changed != 0) return unexpected(IoError::from_os(error));
    }
    return {};
}

}  // namespace mirrovane::platform
