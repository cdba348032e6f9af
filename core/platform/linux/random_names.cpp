// Linux backend: the random part of the names of the backend's own files.

#include "core/platform/linux/random_names.h"

#include <cstdint>
#include <vector>

#include "core/platform/platform.h"

namespace mirrovane::platform::linux_backend {

std::string random_hex_digits(std::size_t count) {
    std::vector<std::uint8_t> bytes((count + 1) / 2);
    fill_random(bytes);
    std::string digits;
    digits.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        digits += lowercase_hex_digits[byte >> 4];
        digits += lowercase_hex_digits[byte & 0x0F];
    }
    digits.resize(count);
    return digits;
}

}  // namespace mirrovane::platform::linux_backend
