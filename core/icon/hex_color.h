#pragma once
// Colour text of an icon style ("#RRGGBB") read into a packed colour.

#include <string_view>

#include "core/icon/rgba_canvas.h"

namespace mirrovane::icon {

// #3B82F6, opaque: what malformed colour text gives.
inline constexpr PackedColor kFallbackColor = pack_color(0x3B, 0x82, 0xF6, 255);

// White space at both ends and any number of leading '#' are dropped; what
// remains must be exactly six hexadecimal digits (the first may be '+', leaving
// five). The result is opaque. Anything else gives the fallback; never fails.
PackedColor parse_hex_color(std::string_view text);

}  // namespace mirrovane::icon
