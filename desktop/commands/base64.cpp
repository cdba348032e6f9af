/*
 * Packs each three bytes into a 24-bit group and writes it as four characters through a table
 * computed at compile time. base64_append does the work on the caller's string, and base64_encode
 * starts it from an empty one.
 */
#include "desktop/commands/base64.h"

#include <array>
#include <cstdint>

namespace mirrovane::commands {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both characters of every 12 bits, so that three bytes take two look-ups.
constexpr std::array<std::array<char, 2>, 4096> pairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t bits = 0; bits < table.size(); ++bits) table[bits] = {alphabet[bits >> 6], alphabet[bits & 63]};
    return table;
}();

inline std::uint32_t byte_at(std::string_view bytes, std::size_t index) {
    // Without the cast, a byte from 0x80 up could be sign-extended and spill into its neighbours'
    // bits.
    return static_cast<unsigned char>(bytes[index]);
}

inline char* put_group(char* out, std::uint32_t group) {
    // The group must stay below 2^24 to keep this index inside the table. "Man" is 0x4D616E: 0x4D6
    // gives "TW" and 0x16E gives "Fu".
    const auto& high = pairs[group >> 12];
    const auto& low = pairs[group & 0xFFF];
    out[0] = high[0];
    out[1] = high[1];
    out[2] = low[0];
    out[3] = low[1];
    return out + 4;
}

}  // namespace

void base64_append(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    // This may move the string's storage, so `bytes` must not view into `out`.
    out.resize(start + base64_length(bytes.size()));
    char* write = out.data() + start;
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3)
        write =
            put_group(write, byte_at(bytes, index) << 16 | byte_at(bytes, index + 1) << 8 | byte_at(bytes, index + 2));
    const std::size_t rest = bytes.size() - index;
    if (rest == 0) return;
    std::uint32_t group = byte_at(bytes, index) << 16;
    if (rest == 2) group |= byte_at(bytes, index + 1) << 8;
    write = put_group(write, group);
    // Missing bytes were encoded as zero bits, whose characters are overwritten here: "M" gives
    // "TQAA", then "TQ==".
    write[-1] = '=';
    if (rest == 1) write[-2] = '=';
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    base64_append(out, bytes);
    return out;
}

}  // namespace mirrovane::commands
