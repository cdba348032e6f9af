#pragma once
// The end-to-end server's only contact with the operating system: a TCP
// listener on 127.0.0.1 with a port the kernel picks, and its connections.
// Nothing here knows HTTP.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mirrovane::e2e {

class Connection {
public:
    explicit Connection(int descriptor) : descriptor_(descriptor) {}
    Connection(Connection&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    ~Connection();

    // Up to `capacity` bytes; 0 at the end of the stream, after the idle
    // limit, or on an error.
    std::size_t read_some(char* buffer, std::size_t capacity);
    bool write_all(std::string_view bytes);

private:
    int descriptor_;
};

class LoopbackListener {
public:
    // Listens on 127.0.0.1 with an ephemeral port; the error names the call
    // that failed.
    static Expected<LoopbackListener, std::string> open();

    LoopbackListener(LoopbackListener&& other) noexcept : descriptor_(other.descriptor_), port_(other.port_) {
        other.descriptor_ = -1;
    }
    LoopbackListener& operator=(LoopbackListener&&) = delete;
    LoopbackListener(const LoopbackListener&) = delete;
    ~LoopbackListener();

    std::uint16_t port() const { return port_; }
    // The next connection; nothing when accepting failed for good.
    std::optional<Connection> accept();

private:
    LoopbackListener(int descriptor, std::uint16_t port) : descriptor_(descriptor), port_(port) {}

    int descriptor_;
    std::uint16_t port_;
};

}  // namespace mirrovane::e2e
