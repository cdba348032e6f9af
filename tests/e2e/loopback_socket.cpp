/*
 * Opens a TCP listener on the loopback address and moves bytes over the connections it accepts.
 * The listener and each connection own one descriptor, which the destructor closes unless a move
 * has left -1 behind. An accepted socket gets a receive time limit, so a silent peer ends a read
 * with 0 instead of blocking its thread forever.
 */
#include "tests/e2e/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirrovane::e2e {

namespace {

// A browser may open a connection it never uses; its thread gives up after this.
constexpr int idle_limit_seconds = 60;

// Reads errno, so it must run before another call can change it.
std::string failed(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

Connection::~Connection() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::size_t Connection::read_some(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t count = ::recv(descriptor_, buffer, capacity, 0);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return 0;
    }
}

// send may take just part of the bytes, so the loop drops what went out and goes on. MSG_NOSIGNAL
// turns a closed peer into an error instead of a SIGPIPE that would end the process.
bool Connection::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

Expected<LoopbackListener, std::string> LoopbackListener::open() {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return unexpected(failed("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reads the choice back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, 64) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::string error = failed("bind/listen");
        ::close(descriptor);
        return unexpected(std::move(error));
    }
    return LoopbackListener(descriptor, ntohs(address.sin_port));
}

LoopbackListener::~LoopbackListener() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<Connection> LoopbackListener::accept() {
    for (;;) {
        const int descriptor = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            timeval limit{idle_limit_seconds, 0};
            ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            return Connection(descriptor);
        }
        // A client that gave up before being accepted must not end the listener.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return std::nullopt;
    }
}

}  // namespace mirrovane::e2e
