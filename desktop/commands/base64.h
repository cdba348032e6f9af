#pragma once
// Base64 as RFC 4648 defines it: the standard alphabet, the last group
// completed with "=", no line breaks.

#include <string>
#include <string_view>

namespace mirrovane::commands {

std::string base64_encode(std::string_view bytes);

}  // namespace mirrovane::commands
