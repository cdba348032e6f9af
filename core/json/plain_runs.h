#pragma once
// Strings are read and written a word at a time over their plain runs: the
// bytes other than the control characters, '"' and '\\', which JSON text
// carries as they are.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mirrovane::json {

inline constexpr std::uint64_t every_byte = 0x0101010101010101;
inline constexpr std::uint64_t high_bits = 0x8080808080808080;

// The stops of a word, each marked by the high bit of its byte. The classic
// test for a byte below n (n at most 0x80) marks the control characters, and
// marks '"' and '\\' as the zero bytes of the word xor-ed with them. A borrow
// can mark a byte wrongly only after a real stop, so the first mark is exact.
inline std::uint64_t string_stops_in(std::uint64_t word) {
    const auto zero_bytes = [](std::uint64_t bytes) { return (bytes - every_byte) & ~bytes & high_bits; };
    const std::uint64_t below_space = (word - every_byte * 0x20) & ~word & high_bits;
    return below_space | zero_bytes(word ^ (every_byte * '"')) | zero_bytes(word ^ (every_byte * '\\'));
}

// From `index`, the first stop, or the start of the last bytes (fewer than a
// word) when none comes before them; every byte passed over is or-ed into
// `seen`. Words are read least significant byte first, so the first byte in
// the text is the lowest; elsewhere the caller's byte loop does it all.
inline std::size_t skip_plain_words(std::string_view text, std::size_t index, std::uint64_t& seen) {
    if constexpr (std::endian::native != std::endian::little) return index;
    while (text.size() - index >= sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + index, sizeof word);
        if (const std::uint64_t stops = string_stops_in(word); stops != 0) {
            const int plain_bits = std::countr_zero(stops) & ~7;
            if (plain_bits != 0) seen |= word & (~std::uint64_t{0} >> (64 - plain_bits));
            return index + static_cast<std::size_t>(plain_bits / 8);
        }
        seen |= word;
        index += sizeof word;
    }
    return index;
}

}  // namespace mirrovane::json
