#pragma once
// Shared by the Linux backend: the one way it owns an open descriptor.

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mirrovane::platform::linux_backend {

// Closes `descriptor` when it is one, leaving errno as it was: a caller
// closing on its way out has already taken the error it reports.
inline void close_quietly(int descriptor) noexcept {
    if (descriptor < 0) return;
    const int error = errno;
    ::close(descriptor);
    errno = error;
}

// An open descriptor (or -1 for none), closed with its owner, so that every
// early return closes it. release() hands it to a longer-lived owner (the
// platform's handle types); close() closes it at once for a caller that
// wants the close's own error (a delayed write error shows up there).
class OwnedDescriptor {
public:
    OwnedDescriptor() noexcept = default;
    explicit OwnedDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : descriptor_(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            close_quietly(descriptor_);
            descriptor_ = other.release();
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() { close_quietly(descriptor_); }

    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] bool is_open() const noexcept { return descriptor_ >= 0; }
    [[nodiscard]] int release() noexcept { return std::exchange(descriptor_, -1); }
    // False with errno set when the close failed. Linux frees the descriptor
    // even when the close is interrupted, so EINTR is no failure.
    [[nodiscard]] bool close() noexcept { return ::close(release()) == 0 || errno == EINTR; }

private:
    int descriptor_ = -1;
};

}  // namespace mirrovane::platform::linux_backend
