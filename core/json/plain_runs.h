#pragma once
// Strings are read and written a word at a time over their plain runs: the
// bytes other than the control characters, '"' and '\\', which JSON text
// carries as they are.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mirrovane::json {

inline constexpr std::uint64_t every_byte = 0x0101010101010101;
inline constexpr std::uint64_t high_bits = 0x8080808080808080;

// The classic test for a byte below n (n at most 0x80) finds the control
// characters, and finds '"' and '\\' as the zero bytes of the word xor-ed
// with them; a word that passes holds no stop.
inline bool holds_string_stop(std::uint64_t word) {
    const auto holds_zero = [](std::uint64_t bytes) { return (bytes - every_byte) & ~bytes & high_bits; };
    const std::uint64_t below_space = (word - every_byte * 0x20) & ~word & high_bits;
    return (below_space | holds_zero(word ^ (every_byte * '"')) | holds_zero(word ^ (every_byte * '\\'))) != 0;
}

// From `index`, the start of the first word that may hold a stop (or of the
// last few bytes); every byte passed over is or-ed into `seen`.
inline std::size_t skip_plain_words(std::string_view text, std::size_t index, std::uint64_t& seen) {
    while (text.size() - index >= sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + index, sizeof word);
        if (holds_string_stop(word)) break;
        seen |= word;
        index += sizeof word;
    }
    return index;
}

}  // namespace mirrovane::json
