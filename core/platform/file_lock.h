#pragma once
// Exclusive advisory locks between processes. The lock belongs to the open
// file, not to the process, so two threads of one process exclude each other
// as two processes do, and a process that dies releases its lock at once.

#include <chrono>
#include <filesystem>

#include "core/errors.h"
#include "core/result.h"
#include "core/platform/file_types.h"

namespace mirrovane::platform {

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();

    bool held() const { return handle_ >= 0; }
    void release();

private:
    friend Expected<FileLock, IoError> lock_exclusive(const std::filesystem::path&, std::chrono::milliseconds, FileMode);
    explicit FileLock(NativeHandle handle) : handle_(handle) {}

    NativeHandle handle_ = no_native_handle;
};

// Opens `lock_file` (created with `mode` when missing, never through a link)
// and takes its exclusive lock, waiting up to `wait` for another holder to
// let go. A wait that runs out fails with an error that `is_lock_busy` knows.
// Never nest two locks on one file in one thread: the inner one waits for the
// outer one and fails as busy.
Expected<FileLock, IoError> lock_exclusive(const std::filesystem::path& lock_file, std::chrono::milliseconds wait,
                                           FileMode mode);

// True when the error says only that another holder kept the lock for the
// whole wait.
bool is_lock_busy(const IoError& error);

}  // namespace mirrovane::platform
