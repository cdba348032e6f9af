#pragma once
// The wording of every JSON reading error. The texts reach the person
// unchanged (the page's banner, the store's load errors), so they are fixed.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirrovane::json {

namespace syntax {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_a_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit_exceeded = "recursion limit exceeded";
}  // namespace syntax

// A found value a message quotes is cut to this many bytes (at a scalar
// boundary) and marked with an ellipsis, so a huge stored string never turns
// into a huge error text on the page.
inline constexpr std::size_t quoted_value_limit = 300;
inline constexpr std::string_view quoted_value_ellipsis = "\u2026";
// The part of `found` a message quotes: all of it, or its first scalars up to
// quoted_value_limit bytes when it is longer.
std::string_view quoted_value_part(std::string_view found);

// "invalid type: {found}, expected {expected}"; `found` is a description
// from describe_value and its siblings.
std::string invalid_type_message(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value_message(std::string_view found, std::string_view expected);
// "invalid length {length}, expected {expected}"
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
// "struct {name}" and "struct {name} with {count} elements"
std::string struct_expectation(std::string_view name);
std::string struct_length_expectation(std::string_view name, std::size_t count);

}  // namespace mirrovane::json
