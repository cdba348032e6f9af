#pragma once
// Shared by the Linux backend's writers of fixed-name temporary files.

#include <sys/types.h>

#include <filesystem>

namespace mirrovane::platform::linux_backend {

// Removes whatever stands at `path` (a file, a link, a FIFO; a folder stays
// and makes the create fail), then creates a new regular file there with
// O_EXCL|O_NOFOLLOW and `access` (O_WRONLY or O_RDWR). The descriptor, or -1
// with errno set.
int create_afresh(const std::filesystem::path& path, int access, mode_t mode);

}  // namespace mirrovane::platform::linux_backend
