#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/platform.h"

namespace mirrovane::platform {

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

}  // namespace mirrovane::platform
