/*
 * Holds a bitmap font and draws UTF-8 text with it, clipped to the canvas. Text is decoded one
 * scalar value at a time, each value is folded to a table index, and each set bit of that glyph
 * becomes a square block blended onto the canvas. Measuring and drawing share the same decoder, so
 * they agree on what counts as one character. Outlined text is measured first, then drawn as many
 * shifted copies in the outline colour with the fill on top.
 */
#include "core/icon/pixel_font.h"

#include <algorithm>

namespace mirrovane::icon {

// Only space, +, -, the digits, ? and A-Z are drawn as themselves; every other
// entry holds the question mark.
const std::array<std::array<std::uint8_t, kGlyphCount>, kGlyphRows> PIXEL_FONT_5X7 = {{
    {{
        // row 0
        0x00, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x00, 0x0E, 0x00, 0x0E, 0x0E,  // space to /
        0x0E, 0x04, 0x0E, 0x1E, 0x02, 0x1F, 0x0E, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E,  // 0 to ?
        0x0E, 0x0E, 0x1E, 0x0E, 0x1C, 0x1F, 0x1F, 0x0E, 0x11, 0x0E, 0x07, 0x11, 0x10, 0x11, 0x11, 0x0E,  // @ to O
        0x1E, 0x0E, 0x1E, 0x0F, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F,                                // P to Z
    }},
    {{
        // row 1
        0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x04, 0x11, 0x00, 0x11, 0x11,  // space to /
        0x11, 0x0C, 0x11, 0x01, 0x06, 0x10, 0x10, 0x01, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,  // 0 to ?
        0x11, 0x11, 0x11, 0x11, 0x12, 0x10, 0x10, 0x11, 0x11, 0x04, 0x02, 0x12, 0x10, 0x1B, 0x19, 0x11,  // @ to O
        0x11, 0x11, 0x11, 0x10, 0x04, 0x11, 0x11, 0x11, 0x11, 0x11, 0x01,                                // P to Z
    }},
    {{
        // row 2
        0x00, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04, 0x02, 0x00, 0x02, 0x02,  // space to /
        0x13, 0x04, 0x01, 0x01, 0x0A, 0x1E, 0x1E, 0x02, 0x11, 0x11, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02,  // 0 to ?
        0x02, 0x11, 0x11, 0x10, 0x11, 0x10, 0x10, 0x10, 0x11, 0x04, 0x02, 0x14, 0x10, 0x15, 0x15, 0x11,  // @ to O
        0x11, 0x11, 0x11, 0x10, 0x04, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x02,                                // P to Z
    }},
    {{
        // row 3
        0x00, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x1F, 0x04, 0x1F, 0x04, 0x04,  // space to /
        0x15, 0x04, 0x06, 0x0E, 0x12, 0x01, 0x11, 0x04, 0x0E, 0x0F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,  // 0 to ?
        0x04, 0x1F, 0x1E, 0x10, 0x11, 0x1E, 0x1E, 0x17, 0x1F, 0x04, 0x02, 0x18, 0x10, 0x15, 0x13, 0x11,  // @ to O
        0x1E, 0x11, 0x1E, 0x0E, 0x04, 0x11, 0x11, 0x15, 0x04, 0x04, 0x04,                                // P to Z
    }},
    {{
        // row 4
        0x00, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0x04,  // space to /
        0x19, 0x04, 0x08, 0x01, 0x1F, 0x01, 0x11, 0x08, 0x11, 0x01, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,  // 0 to ?
        0x04, 0x11, 0x11, 0x10, 0x11, 0x10, 0x10, 0x11, 0x11, 0x04, 0x12, 0x14, 0x10, 0x11, 0x11, 0x11,  // @ to O
        0x10, 0x15, 0x14, 0x01, 0x04, 0x11, 0x11, 0x15, 0x0A, 0x04, 0x08,                                // P to Z
    }},
    {{
        // row 5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,  // space to /
        0x11, 0x04, 0x10, 0x01, 0x02, 0x11, 0x11, 0x08, 0x11, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0 to ?
        0x00, 0x11, 0x11, 0x11, 0x12, 0x10, 0x10, 0x11, 0x11, 0x04, 0x12, 0x12, 0x10, 0x11, 0x11, 0x11,  // @ to O
        0x10, 0x12, 0x12, 0x01, 0x04, 0x11, 0x0A, 0x1B, 0x11, 0x04, 0x10,                                // P to Z
    }},
    {{
        // row 6
        0x00, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0x00, 0x04, 0x04,  // space to /
        0x0E, 0x0E, 0x1F, 0x1E, 0x02, 0x0E, 0x0E, 0x08, 0x0E, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,  // 0 to ?
        0x04, 0x11, 0x1E, 0x0E, 0x1C, 0x1F, 0x10, 0x0E, 0x11, 0x0E, 0x0C, 0x11, 0x1F, 0x11, 0x11, 0x0E,  // @ to O
        0x10, 0x0D, 0x11, 0x1E, 0x04, 0x0E, 0x04, 0x11, 0x11, 0x04, 0x1F,                                // P to Z
    }},
}};

namespace {

// One substitution that glyph_index makes before its range check, so `to` must be a character the
// table covers.
struct GlyphFold {
    char32_t from;
    char32_t to;
};

// The Turkish letters outside ASCII are drawn as their base letter.
constexpr GlyphFold kTurkishFolds[] = {
    {U'\u011E', U'G'}, {U'\u011F', U'G'}, {U'\u0130', U'I'}, {U'\u0131', U'I'}, {U'\u015E', U'S'}, {U'\u015F', U'S'},
    {U'\u00C7', U'C'}, {U'\u00E7', U'C'}, {U'\u00D6', U'O'}, {U'\u00F6', U'O'}, {U'\u00DC', U'U'}, {U'\u00FC', U'U'},
};

// Lies above the glyph range, so glyph_index turns each broken sequence into a question mark.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// One scalar value from `text` at `position`, which moves past it. An invalid
// sequence gives U+FFFD and consumes its longest valid-looking prefix, so each
// broken sequence counts once.
char32_t next_scalar(std::string_view text, std::size_t& position) {
    // Needs `position` below text.size(). The lead byte is consumed at once, so each call advances
    // and the loops over a text are sure to end.
    const auto lead = static_cast<unsigned char>(text[position++]);
    if (lead < 0x80) return lead;
    int continuation_count = 0;
    char32_t scalar = 0;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    // 0xC0 and 0xC1 could only begin overlong forms, so they match no branch and give the
    // replacement, as do stray continuation bytes and leads from 0xF5 up.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        scalar = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_count = 2;
        scalar = lead & 0x0Fu;
        if (lead == 0xE0) lowest = 0xA0;   // overlong forms
        if (lead == 0xED) highest = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_count = 3;
        scalar = lead & 0x07u;
        if (lead == 0xF0) lowest = 0x90;   // overlong forms
        if (lead == 0xF4) highest = 0x8F;  // beyond U+10FFFF
    } else {
        return kReplacementCharacter;
    }
    for (int i = 0; i < continuation_count; ++i) {
        // A text cut off in mid-sequence yields one replacement, with `position` already at the
        // end.
        if (position >= text.size()) return kReplacementCharacter;
        const auto next = static_cast<unsigned char>(text[position]);
        // The offending byte is not consumed, so it begins the next scalar: E2 41 gives U+FFFD and
        // then A.
        if (next < lowest || next > highest) return kReplacementCharacter;
        // The narrowed range applies only to the byte right after the lead; later ones may be
        // anything from 80 to BF.
        lowest = 0x80;
        highest = 0xBF;
        // Each continuation byte adds six bits: C4 9E starts with 4, and 4 << 6 | 0x1E gives
        // U+011E.
        scalar = (scalar << 6) | (next & 0x3Fu);
        ++position;
    }
    return scalar;
}

// Blends the visible part of the square block of `scale` pixels at (left, top).
void blend_block(RgbaCanvas& canvas, std::int64_t left, std::int64_t top, std::uint32_t scale, PackedColor color) {
    // Clipping in signed 64 bits before the loops keeps negative or huge coordinates from reaching
    // the unsigned casts. With left -2 and scale 5 only columns 0 to 2 are drawn; a block wholly
    // outside gives an empty range.
    const std::int64_t x_begin = std::max<std::int64_t>(left, 0);
    const std::int64_t x_end = std::min<std::int64_t>(left + scale, canvas.width());
    const std::int64_t y_begin = std::max<std::int64_t>(top, 0);
    const std::int64_t y_end = std::min<std::int64_t>(top + scale, canvas.height());
    for (std::int64_t y = y_begin; y < y_end; ++y)
        for (std::int64_t x = x_begin; x < x_end; ++x)
            canvas.blend(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), color);
}

void draw_glyph(RgbaCanvas& canvas, std::size_t glyph, std::int64_t left, std::int64_t top, std::uint32_t scale,
                PackedColor color) {
    const std::int64_t size = scale;
    for (std::size_t row = 0; row < kGlyphRows; ++row) {
        // The shift runs from 4 down to 0 as the column rises. A row byte of 0x11, binary 10001,
        // therefore draws blocks in columns 0 and 4 only.
        const std::uint8_t bits = PIXEL_FONT_5X7[row][glyph];
        for (std::uint32_t column = 0; column < kGlyphColumns; ++column)
            if ((bits >> (kGlyphColumns - 1 - column)) & 1u)
                blend_block(canvas, left + column * size, top + static_cast<std::int64_t>(row) * size, scale, color);
    }
}

}  // namespace

std::size_t glyph_index(char32_t character) {
    // No fold target is itself a fold source, so carrying on through the table after a match
    // changes nothing.
    for (const GlyphFold& fold : kTurkishFolds)
        if (fold.from == character) character = fold.to;
    if (character >= U'a' && character <= U'z') character -= U'a' - U'A';
    // Keeps the returned index below kGlyphCount, which draw_glyph relies on since it does not
    // check it. 'g' has become 0x47 and gives 39; '~' becomes '?' and gives 31.
    if (character < kFirstGlyphCharacter || character >= kFirstGlyphCharacter + kGlyphCount) character = U'?';
    return character - kFirstGlyphCharacter;
}

std::size_t pixel_text_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t position = 0; position < text.size(); ++count) next_scalar(text, position);
    return count;
}

void draw_pixel_text_at(RgbaCanvas& canvas, std::string_view text, std::int64_t x, std::int64_t y, std::uint32_t scale,
                        PackedColor color) {
    if (scale == 0) return;
    // Five glyph columns and one blank column, in canvas pixels.
    const std::int64_t advance = 6 * std::int64_t{scale};
    std::size_t position = 0;
    // Counts characters, not bytes, so a multi-byte letter uses up one cell and one of the ten
    // places.
    for (std::size_t k = 0; k < kMaxDrawnCharacters && position < text.size(); ++k) {
        const std::size_t glyph = glyph_index(next_scalar(text, position));
        draw_glyph(canvas, glyph, x + advance * static_cast<std::int64_t>(k), y, scale, color);
    }
}

void draw_pixel_text(RgbaCanvas& canvas, std::string_view text, std::int32_t x, std::int32_t y, std::uint32_t scale,
                     PackedColor color) {
    draw_pixel_text_at(canvas, text, x, y, scale, color);
}

void draw_outlined_text(RgbaCanvas& canvas, std::string_view text, std::int32_t centre_y, std::uint32_t scale,
                        PackedColor fill, PackedColor outline) {
    const auto count = static_cast<std::int64_t>(pixel_text_length(text));
    const std::int64_t size = scale;
    // The blank column after the last character is left out: three characters at scale 2 take 36 -
    // 2 = 34 pixels, so on a canvas 64 wide the text starts at 15.
    const std::int64_t width = count == 0 ? 0 : 6 * size * count - size;
    const std::int64_t left = (static_cast<std::int64_t>(canvas.width()) - width) / 2;
    // Multiplies before halving, so an odd scale loses at most half a pixel: scale 3 moves up 21 /
    // 2 = 10 rows.
    const std::int64_t top = centre_y - 7 * size / 2;
    // Half the scale but never under 2, so small text still gets a visible outline: scales 1 to 5
    // give 2, scale 6 gives 3.
    const std::int64_t radius = size / 2 >= 3 ? size / 2 : 2;
    // Offsets form a rough disc, and the + 1 fills it out. At radius 2 the limit is 5, so (1, 2)
    // is drawn while the corner (2, 2), at 8, is not.
    for (std::int64_t dy = -radius; dy <= radius; ++dy)
        for (std::int64_t dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius + 1)
                draw_pixel_text_at(canvas, text, left + dx, top + dy, scale, outline);
    // Must come last, as the outline copies also cover the inside of the letters.
    draw_pixel_text_at(canvas, text, left, top, scale, fill);
}

}  // namespace mirrovane::icon
