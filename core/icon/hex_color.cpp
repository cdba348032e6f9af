#include "core/icon/hex_color.h"

#include <cstdint>
#include <optional>

#include "core/text/unicode.h"

namespace mirrovane::icon {

namespace {

std::optional<std::uint32_t> hex_digit_value(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<std::uint32_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f') return static_cast<std::uint32_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F') return static_cast<std::uint32_t>(digit - 'A' + 10);
    return std::nullopt;
}

// Six bytes as one unsigned base-16 number, an optional '+' sign first. Written
// out rather than left to a library reader, whose own leniency (a sign, a 0x
// prefix, blanks) would change which texts fall back.
std::optional<std::uint32_t> read_six_hex_digits(std::string_view digits) {
    if (digits.size() != 6) return std::nullopt;
    if (digits.front() == '+') digits.remove_prefix(1);
    std::uint32_t number = 0;
    for (const char digit : digits) {
        const auto value = hex_digit_value(digit);
        if (!value) return std::nullopt;
        number = number * 16 + *value;
    }
    return number;
}

}  // namespace

PackedColor parse_hex_color(std::string_view text) {
    std::string_view digits = text::trim(text);
    while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    const auto number = read_six_hex_digits(digits);
    if (!number) return kFallbackColor;
    return pack_color(static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 8),
                      static_cast<std::uint8_t>(*number), 255);
}

}  // namespace mirrovane::icon
