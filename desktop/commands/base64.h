#pragma once
// Base64 as RFC 4648 defines it: the standard alphabet, the last group
// completed with "=", no line breaks.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirrovane::commands {

std::string base64_encode(std::string_view bytes);

// The length of the text base64_encode gives for `byte_count` bytes.
constexpr std::size_t base64_length(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

// Appends the text to `out`, written in place in blocks. The text holds only
// the alphabet and "=", which JSON never escapes.
void base64_append(std::string& out, std::string_view bytes);

}  // namespace mirrovane::commands
