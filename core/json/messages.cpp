/*
 * Builds error texts by gluing fixed wording around the caller's pieces through one shared join;
 * quoted_value_part alone makes no string and returns a view into its argument.
 */
#include "core/json/messages.h"

namespace mirrovane::json {

namespace {

std::string join(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) text += part;
    return text;
}

}  // namespace

std::string_view quoted_value_part(std::string_view found) {
    if (found.size() <= quoted_value_limit) return found;
    // found[end] is the first byte left out. While it is a UTF-8 continuation byte the cut would
    // split a scalar, so the end moves back: a two-byte scalar at bytes 299 and 300 makes the cut
    // fall at 299.
    std::size_t end = quoted_value_limit;
    while (end > 0 && (static_cast<unsigned char>(found[end]) & 0xC0) == 0x80) --end;
    return found.substr(0, end);
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
    return join({"invalid type: ", found, ", expected ", expected});
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
    return join({"invalid value: ", found, ", expected ", expected});
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
    // The temporary from to_string lives until the full expression ends, so the view that join
    // reads stays valid.
    return join({"invalid length ", std::to_string(length), ", expected ", expected});
}

std::string missing_field_message(std::string_view key) { return join({"missing field `", key, "`"}); }

std::string duplicate_field_message(std::string_view key) { return join({"duplicate field `", key, "`"}); }

std::string struct_expectation(std::string_view name) { return join({"struct ", name}); }

std::string struct_length_expectation(std::string_view name, std::size_t count) {
    return join({"struct ", name, " with ", std::to_string(count), " elements"});
}

}  // namespace mirrovane::json
