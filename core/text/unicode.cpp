// UTF-8 decoding and encoding, White_Space, and the ICU-backed case mapping
// and character properties.

#include "core/text/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace mirrovane::text {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// What a lead byte starts: the sequence's length in bytes (0 for a byte no
// sequence starts with) and the range its second byte must lie in, which
// rules out overlong forms, surrogates and anything beyond U+10FFFF. Every
// later byte is a plain continuation byte.
struct SequenceStart {
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
};

constexpr SequenceStart sequence_start(unsigned char lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    return {0};
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Decoded {
    char32_t scalar;
    std::size_t length;  // bytes consumed, at least 1
};

// Decodes the sequence at `position`. An ill-formed sequence yields U+FFFD for
// its maximal well-formed prefix (at least one byte), so one bad byte never
// swallows the valid characters after it.
Decoded decode_at(std::string_view text, std::size_t position) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(position);
    if (lead < 0x80) return {lead, 1};
    const SequenceStart start = sequence_start(lead);
    if (start.length == 0) return {replacement_character, 1};

    // The lead byte's payload bits: 5, 4 or 3 of them.
    char32_t scalar = lead & (0x7Fu >> start.length);
    for (std::size_t index = 1; index < start.length; ++index) {
        if (position + index >= text.size()) return {replacement_character, index};
        const unsigned char next = byte(position + index);
        const bool fits = index == 1 ? next >= start.second_low && next <= start.second_high : is_continuation(next);
        if (!fits) return {replacement_character, index};
        scalar = (scalar << 6) | (next & 0x3F);
    }
    return {scalar, start.length};
}

// Calls `visit(scalar, start, end)` for every scalar value of `text`; stops
// early when `visit` returns false.
template <class Visit>
void for_each_scalar(std::string_view text, Visit visit) {
    std::size_t position = 0;
    while (position < text.size()) {
        const Decoded decoded = decode_at(text, position);
        if (!visit(decoded.scalar, position, position + decoded.length)) return;
        position += decoded.length;
    }
}

// Stored files are nearly all ASCII, so eight bytes are passed at a time
// while none of them has its high bit set. Other sequences are only checked,
// not decoded: the JSON reader runs this over every string that holds one.
bool all_well_formed(std::string_view text) {
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t position = 0;
    for (;;) {
        while (size - position >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + position, sizeof word);
            if (const std::uint64_t marks = word & high_bits; marks != 0) {
                // The first byte in the text is the lowest of a little-endian
                // word, so its lowest mark tells how many ASCII bytes come first.
                if constexpr (std::endian::native == std::endian::little)
                    position += static_cast<std::size_t>(std::countr_zero(marks) / 8);
                break;
            }
            position += sizeof word;
        }
        if (position == size) return true;
        if (bytes[position] < 0x80) {
            position += 1;
            continue;
        }
        const SequenceStart start = sequence_start(bytes[position]);
        if (start.length == 0 || size - position < start.length) return false;
        const unsigned char second = bytes[position + 1];
        if (second < start.second_low || second > start.second_high) return false;
        if (start.length > 2 && !is_continuation(bytes[position + 2])) return false;
        if (start.length > 3 && !is_continuation(bytes[position + 3])) return false;
        position += start.length;
    }
}

// The White_Space property, in ascending order.
constexpr std::array<char32_t, 25> white_space_scalars = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map with the root locale, shared by all threads: mapping through a
// const map keeps no state.
const UCaseMap* root_case_map() {
    static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
    }();
    return map.get();
}

using Utf8CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view input, Utf8CaseMapping mapping) {
    std::string source = to_valid_utf8(input);
    const UCaseMap* map = root_case_map();
    if (!map || source.empty()) return source;
    // Full case mapping grows a text by at most three times.
    std::string out(source.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = mapping(map, out.data(), static_cast<int32_t>(out.size()), source.data(),
                             static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        status = U_ZERO_ERROR;
        length = mapping(map, out.data(), length, source.data(), static_cast<int32_t>(source.size()), &status);
    }
    if (U_FAILURE(status)) return source;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string scalars;
    scalars.reserve(text.size());
    for_each_scalar(text, [&](char32_t scalar, std::size_t, std::size_t) {
        scalars.push_back(scalar);
        return true;
    });
    return scalars;
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = replacement_character;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t scalar : scalars) append_utf8(out, scalar);
    return out;
}

bool is_valid_utf8(std::string_view bytes) { return all_well_formed(bytes); }

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for_each_scalar(bytes, [&](char32_t scalar, std::size_t, std::size_t) {
        append_utf8(out, scalar);
        return true;
    });
    return out;
}

bool is_white_space(char32_t scalar) {
    return std::binary_search(white_space_scalars.begin(), white_space_scalars.end(), scalar);
}

std::string_view trim(std::string_view text) {
    std::size_t first = text.size();
    std::size_t last = text.size();
    for_each_scalar(text, [&](char32_t scalar, std::size_t start, std::size_t end) {
        if (!is_white_space(scalar)) {
            if (first == text.size()) first = start;
            last = end;
        }
        return true;
    });
    if (first == text.size()) return text.substr(text.size());
    return text.substr(first, last - first);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = std::string_view::npos;
    for_each_scalar(text, [&](char32_t scalar, std::size_t start, std::size_t) {
        if (is_white_space(scalar)) {
            if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, start - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = start;
        }
        return true;
    });
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

std::string take_scalars(std::string_view text, std::size_t count) {
    std::size_t taken = 0;
    std::size_t cut = text.size();
    for_each_scalar(text, [&](char32_t, std::size_t start, std::size_t) {
        if (taken == count) {
            cut = start;
            return false;
        }
        ++taken;
        return true;
    });
    return std::string(text.substr(0, cut));
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for_each_scalar(text, [&](char32_t, std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string to_upper(std::string_view text) { return map_case(text, ucasemap_utf8ToUpper); }

std::string to_lower(std::string_view text) { return map_case(text, ucasemap_utf8ToLower); }

std::u32string to_upper_scalar(char32_t scalar) {
    std::string single;
    append_utf8(single, scalar);
    return decode_utf8(to_upper(single));
}

bool is_alphabetic(char32_t scalar) { return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0; }

bool is_numeric(char32_t scalar) {
    switch (u_charType(static_cast<UChar32>(scalar))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace mirrovane::text
