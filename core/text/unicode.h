#pragma once
// UTF-8 and the Unicode properties the core relies on. Case mapping and the
// Alphabetic/Numeric properties come from ICU with the root locale, so results
// never depend on the machine's locale.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::text {

// Decodes UTF-8 into scalar values; invalid sequences become U+FFFD.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t scalar);
std::string encode_utf8(std::u32string_view scalars);

// Replaces invalid UTF-8 sequences with U+FFFD (the form paths take at JSON edges).
std::string to_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t scalar);

// Removes White_Space characters from both ends.
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

// Splits at runs of White_Space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

// The first `count` scalar values of `text` (all of it when shorter).
std::string take_scalars(std::string_view text, std::size_t count);
std::size_t scalar_count(std::string_view text);

// Full case mapping with the root locale ("ß" upper-cases to "SS").
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
std::u32string to_upper_scalar(char32_t scalar);

// Unicode Alphabetic property; Numeric: general category Nd, Nl or No.
bool is_alphabetic(char32_t scalar);
bool is_numeric(char32_t scalar);

// ASCII-only lower-casing, for keyword tests on already lowered texts.
std::string ascii_lower(std::string_view text);

}  // namespace mirrovane::text
