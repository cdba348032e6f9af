#pragma once
// The built-in 5 by 7 bitmap font every text of an icon is drawn with, so an
// icon looks the same on every machine whatever fonts it has.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/icon/rgba_canvas.h"

namespace mirrovane::icon {

inline constexpr char32_t kFirstGlyphCharacter = 0x20;
inline constexpr std::size_t kGlyphCount = 59;  // U+0020 to U+005A
inline constexpr std::size_t kGlyphRows = 7;
inline constexpr std::uint32_t kGlyphColumns = 5;
// At most this many characters of one text are drawn.
inline constexpr std::size_t kMaxDrawnCharacters = 10;

// Seven arrays of one row byte per glyph, row 0 (the top) first; in a row byte
// bit 4 is the leftmost column. Indexed by code point minus U+0020.
extern const std::array<std::array<std::uint8_t, kGlyphCount>, kGlyphRows> PIXEL_FONT_5X7;

// The table index of the glyph a character is drawn with: lower-case letters and
// the Turkish letters take their base capital, anything else without a glyph of
// its own takes the question mark.
std::size_t glyph_index(char32_t character);

// The number of characters (scalar values) the font sees in a UTF-8 text; an
// invalid sequence counts as one replacement character.
std::size_t pixel_text_length(std::string_view text);

// Draws up to ten characters of `text` with the top-left corner of the first
// cell at (x, y); cells advance by 6 * scale. Pixels off the canvas are skipped.
void draw_pixel_text(RgbaCanvas& canvas, std::string_view text, std::int32_t x, std::int32_t y, std::uint32_t scale,
                     PackedColor color);

// The same with coordinates that may lie far outside 32 bits (long texts).
void draw_pixel_text_at(RgbaCanvas& canvas, std::string_view text, std::int64_t x, std::int64_t y, std::uint32_t scale,
                        PackedColor color);

// Draws `text` horizontally centred on the canvas with its glyph box centred on
// row `centre_y`: first an outline ring of offset copies, then the fill.
void draw_outlined_text(RgbaCanvas& canvas, std::string_view text, std::int32_t centre_y, std::uint32_t scale,
                        PackedColor fill, PackedColor outline);

}  // namespace mirrovane::icon
