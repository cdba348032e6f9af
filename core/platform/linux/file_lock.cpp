// Linux backend: flock(2) locks with a bounded wait. flock has no timeout of
// its own, so the wait polls a non-blocking attempt with a growing pause.

#include "core/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/linux/owned_descriptor.h"

namespace mirrovane::platform {

// The source is left at -1, so exactly one object closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Without this test a self-assignment would close the handle and lose the lock.
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    // Closing the only descriptor of the open file drops its flock.
    linux_backend::close_quietly(std::exchange(handle_, -1));
}

namespace {

int open_lock_file(const std::filesystem::path& lock_file, FileMode mode) {
    for (;;) {
        // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would
        // hold the lock after release closed ours.
        const int handle = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
        if (handle >= 0 || errno != EINTR) return handle;
    }
}

}  // namespace

Expected<FileLock, IoError> lock_exclusive(const std::filesystem::path& lock_file, std::chrono::milliseconds wait,
                                           FileMode mode) {
    if (auto refused = refuse_unusable_path(lock_file)) return unexpected(*refused);
    const int handle = open_lock_file(lock_file, mode);
    if (handle < 0) return unexpected(IoError::from_os(errno));
    // From here the object owns the descriptor, so each error return below closes it.
    FileLock lock(handle);

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + wait;
    auto pause = std::chrono::microseconds(100);
    constexpr auto longest_pause = std::chrono::microseconds(2000);
    for (;;) {
        // The attempt comes before the deadline test, so a wait of zero still tries once.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return unexpected(IoError::from_os(errno));
        const auto now = clock::now();
        if (now >= deadline) return unexpected(IoError::from_os(EWOULDBLOCK));
        // Pauses run 100, 200, 400, 800, 1600 and then 2000 microseconds, cut to the time left so
        // that one more attempt follows at the deadline.
        std::this_thread::sleep_for(std::min<clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, longest_pause);
    }
}

// Matches the code lock_exclusive returns when its wait runs out.
bool is_lock_busy(const IoError& error) { return error.os_code == EWOULDBLOCK; }

}  // namespace mirrovane::platform
