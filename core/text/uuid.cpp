// Version-4 identifiers and their text forms.
//
// Reading reports the first fault it meets, in this order: a character that
// cannot stand in an identifier, then the length of the bare form, then the
// count and the lengths of the hyphen-separated groups. Positions and lengths
// are counted in characters (Unicode scalar values) and positions and group
// numbers start at 1; a position always counts from the start of the whole
// text, prefix or brace included.

#include "core/text/uuid.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "core/platform/platform.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace {

constexpr std::size_t group_lengths[5] = {8, 4, 4, 4, 12};
constexpr std::u32string_view urn_prefix = U"urn:uuid:";

int hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

std::string describe_invalid_character(char32_t c, std::size_t position) {
    std::string found;
    text::append_utf8(found, c);
    return "invalid character: found `" + found + "` at " + std::to_string(position);
}

// The digits between the wrapper's ends: the text after "urn:uuid:", inside
// "{" and "}", or the whole text. `offset` is the wrapper's length in front.
struct Body {
    std::u32string_view digits;
    std::size_t offset = 0;
    bool wrapped = false;
};

Expected<Body, std::string> strip_wrapper(std::u32string_view text) {
    if (text.starts_with(urn_prefix)) return Body{text.substr(urn_prefix.size()), urn_prefix.size(), true};
    if (text.starts_with(U'{')) {
        // An opening brace without its closing one is no known form at all.
        if (text.size() < 2 || !text.ends_with(U'}')) return unexpected(std::string("failed to parse a UUID"));
        return Body{text.substr(1, text.size() - 2), 1, true};
    }
    return Body{text, 0, false};
}

std::optional<std::string> find_invalid_character(const Body& body) {
    for (std::size_t index = 0; index < body.digits.size(); ++index) {
        const char32_t c = body.digits[index];
        if (c != U'-' && hex_value(c) < 0) return describe_invalid_character(c, body.offset + index + 1);
    }
    return std::nullopt;
}

// Checks the 8-4-4-4-12 layout; the braced and prefixed forms only come hyphenated.
std::optional<std::string> find_layout_fault(const Body& body) {
    const bool hyphenated = body.digits.find(U'-') != std::u32string_view::npos;
    if (!hyphenated && !body.wrapped) {
        if (body.digits.size() == 32) return std::nullopt;
        return "invalid length: found " + std::to_string(body.digits.size());
    }
    std::vector<std::size_t> lengths{0};
    for (char32_t c : body.digits) {
        if (c == U'-') lengths.push_back(0);
        else ++lengths.back();
    }
    if (lengths.size() != 5) return "invalid group count: expected 5, found " + std::to_string(lengths.size());
    for (std::size_t group = 0; group < 5; ++group) {
        if (lengths[group] != group_lengths[group])
            return "invalid group length in group " + std::to_string(group + 1) + ": expected " +
                   std::to_string(group_lengths[group]) + ", found " + std::to_string(lengths[group]);
    }
    return std::nullopt;
}

Uuid read_digits(std::u32string_view digits) {
    Uuid id;
    std::size_t nibble = 0;
    for (char32_t c : digits) {
        if (c == U'-') continue;
        const auto value = static_cast<std::uint8_t>(hex_value(c));
        id.bytes[nibble / 2] = static_cast<std::uint8_t>(id.bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return id;
}

// The hyphenated form every stored id has, read straight from the bytes;
// anything else (nothing here) goes the general way with its fault reasons.
std::optional<Uuid> read_hyphenated(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t nibble = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (text[index] != '-') return std::nullopt;
            continue;
        }
        const int value = hex_value(static_cast<unsigned char>(text[index]));
        if (value < 0) return std::nullopt;
        id.bytes[nibble / 2] = static_cast<std::uint8_t>(id.bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return id;
}

}  // namespace

Uuid uuid_v4() {
    Uuid id;
    platform::fill_random(id.bytes);
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::string uuid_to_string(const Uuid& id) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < id.bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) text.push_back('-');
        text.push_back(digits[id.bytes[index] >> 4]);
        text.push_back(digits[id.bytes[index] & 0x0F]);
    }
    return text;
}

Expected<Uuid, std::string> parse_uuid(std::string_view input) {
    if (auto id = read_hyphenated(input)) return *id;
    const std::u32string text = text::decode_utf8(input);
    TRY_ASSIGN(const Body body, strip_wrapper(text));
    if (auto fault = find_invalid_character(body)) return unexpected(*fault);
    if (auto fault = find_layout_fault(body)) return unexpected(*fault);
    return read_digits(body.digits);
}

}  // namespace mirrovane
