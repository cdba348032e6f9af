/*
 * Draws text and blends colours into small canvases, then compares the pixels with tables written
 * out here or with values the test works out for itself. Most font tests go through drawn(), which
 * hands back a fresh canvas with opaque white text, so two drawings can be compared as whole
 * canvases. The expected glyph pictures come from kPublishedGlyphs, which glyph_art() turns into
 * rows of '#' and '.'. The outline test builds its expected colours with the same blend() that the
 * blend cases pin down, so a fault in blending shows up in both. The tests share constants but no
 * mutable state.
 */
#include "core/icon/pixel_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "core/icon/hex_color.h"
#include "core/icon/rgba_canvas.h"
#include "tests/icon/icon_test_support.h"

namespace mirrovane::icon {
namespace {

using testing::bounding_box;
using testing::Box;
using testing::box_text;
using testing::ink_rows;
using testing::pixel_text;

constexpr PackedColor kOpaqueWhite = pack_color(255, 255, 255, 255);

// Every call starts from a new, fully transparent canvas. The position is signed so that text can
// begin left of or above the canvas. Size comes before position and all of them are integers, so
// swapped arguments would still compile.
RgbaCanvas drawn(std::string_view text, std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y,
                 std::uint32_t scale) {
    RgbaCanvas canvas(width, height);
    draw_pixel_text(canvas, text, x, y, scale, kOpaqueWhite);
    return canvas;
}

// The results follow source-over on colours that are not premultiplied, with fractions cut off
// rather than rounded. In the last row the source alpha is 100/255 = 0.392 and the target keeps
// 0.502 * 0.608 = 0.305, which gives 0.697 or 177.8, stored as 177 (b1). Red is (10 * 0.392 + 200
// * 0.305) / 0.697 = 93.1, stored as 93 (5d).
TEST(Blend, FollowsTheSinglePrecisionSteps) {
    struct Case {
        PackedColor target;
        PackedColor source;
        const char* expected;
    };
    const Case cases[] = {
        // alpha 0 leaves a transparent and an opaque pixel alone
        {pack_color(0, 0, 0, 0), pack_color(10, 20, 30, 0), "00000000"},
        {pack_color(200, 100, 50, 255), pack_color(10, 20, 30, 0), "c86432ff"},
        // an opaque colour replaces anything exactly
        {pack_color(200, 100, 50, 128), pack_color(1, 2, 3, 255), "010203ff"},
        {pack_color(0, 0, 0, 0), pack_color(244, 248, 255, 255), "f4f8ffff"},
        // 255 * (1 - 140/255) lands just below 115 in single precision
        {pack_color(255, 255, 255, 255), pack_color(0, 0, 0, 140), "727272ff"},
        {pack_color(0, 0, 0, 0), pack_color(8, 16, 36, 180), "081024b4"},
        {pack_color(8, 16, 36, 180), pack_color(8, 16, 36, 180), "081024e8"},
        {pack_color(200, 100, 50, 128), pack_color(10, 20, 30, 100), "5d3726b1"},
    };
    for (const Case& c : cases) {
        RgbaCanvas canvas(1, 1);
        // set() stores the target as it is, so only the following blend() does any arithmetic.
        canvas.set(0, 0, c.target);
        canvas.blend(0, 0, c.source);
        EXPECT_EQ(pixel_text(canvas, 0, 0), c.expected) << pixel_text(c.source) << " over " << pixel_text(c.target);
    }
}

// Red sits in the lowest byte of the packed value, so on a little-endian machine the bytes in
// memory read red, green, blue, alpha. Only the second pixel is set: the four zero bytes before it
// show that a new canvas is transparent and that pixel 1 starts at byte 4.
TEST(PackedColor, StoresLittleEndianInPixelByteOrder) {
    const PackedColor color = pack_color(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(color, 0x44332211u);
    RgbaCanvas canvas(2, 1);
    canvas.set(1, 0, color);
    EXPECT_EQ(canvas.bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}));
}

// The glyphs as published for the font, rows top to bottom; every other code
// point from U+0020 to U+005A must show the question mark.
const std::map<char, std::array<std::uint8_t, 7>> kPublishedGlyphs = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F}},
    {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'6', {0x0E, 0x10, 0x1E, 0x11, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}}, {'?', {0x0E, 0x11, 0x02, 0x04, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0E}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

// Bit 4 of a row is the leftmost of the five columns. Row 0x0E is 01110 in binary and becomes
// ".###.", then the gap makes it ".###..".
std::vector<std::string> glyph_art(const std::array<std::uint8_t, 7>& rows) {
    std::vector<std::string> art;
    for (const std::uint8_t row : rows) {
        std::string line;
        // The bitwise test binds tighter than the conditional, so this reads as ((row >> bit) & 1)
        // ? '#' : '.'.
        for (int bit = 4; bit >= 0; --bit) line += (row >> bit) & 1 ? '#' : '.';
        art.push_back(line + '.');  // the sixth column is the gap
    }
    return art;
}

// The range holds 59 code points and the table 40 of them; the other 19 are punctuation and must
// come out as the question mark. The canvas is exactly one character cell, 6 by 7, so the blank
// gap column is checked as well.
TEST(PixelFont, DrawsEveryCharacterOfItsRangeAsPublished) {
    for (char32_t code = 0x20; code <= 0x5A; ++code) {
        const char character = static_cast<char>(code);
        const auto published = kPublishedGlyphs.find(character);
        const auto& rows = published != kPublishedGlyphs.end() ? published->second : kPublishedGlyphs.at('?');
        const RgbaCanvas canvas = drawn(std::string(1, character), 6, 7, 0, 0, 1);
        EXPECT_EQ(ink_rows(canvas, 0, 0, 6, 7), glyph_art(rows)) << "U+" << std::hex << static_cast<unsigned>(code);
    }
    // Holds the helper itself to a literal, since the loop above would not notice a mistake made
    // in both the table and the picture.
    EXPECT_EQ(glyph_art(kPublishedGlyphs.at('O'))[0], ".###..");
}

// At scale 3 the cell is 18 by 21. The bar of '-' is glyph row 3, so it fills y 9 to 11, and its
// five bits give 15 inked pixels followed by a gap of 3.
TEST(PixelFont, ScalesEachGlyphBitToASquareBlock) {
    const RgbaCanvas canvas = drawn("-", 18, 21, 0, 0, 3);
    for (std::uint32_t y = 0; y < 21; ++y)
        EXPECT_EQ(ink_rows(canvas, 0, y, 18, 1)[0], y >= 9 && y < 12 ? "###############..." : "..................")
            << "row " << y;
}

TEST(PixelFont, DrawsCharactersWithoutAGlyphOfTheirOwnLikeTheirStandIns) {
    struct Case {
        const char* text;
        const char* drawn_as;
    };
    const Case cases[] = {
        {"abc", "ABC"},
        {"xyz", "XYZ"},
        {"\u0131\u011F\u00FC\u015F\u00F6\u00E7", "IGUSOC"},  // ı ğ ü ş ö ç
        {"\u0130\u011E\u00DC\u015E\u00D6\u00C7", "IGUSOC"},  // İ Ğ Ü Ş Ö Ç
        {"\u00E9\u00DF[", "???"},                            // é ß [
        {"\u00C4`{~", "????"},
        {"\x01\x7F", "??"},
        {"\xFF", "?"},  // not UTF-8: one replacement character
        {"@!#:", "????"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn(c.text, 60, 14, 0, 0, 2), drawn(c.drawn_as, 60, 14, 0, 0, 2)) << c.text;
    }
}

// Ten characters at scale 1 take 60 pixels, so on a canvas 80 wide an eleventh would be visible if
// it were drawn. In the second check ten spaces use up the allowance and the letters after them
// never appear. Empty text and scale 0 leave the canvas untouched.
TEST(PixelFont, DrawsAtMostTenCharactersWhateverTheirGlyph) {
    EXPECT_EQ(drawn("ABCDEFGHIJKL", 80, 7, 0, 0, 1), drawn("ABCDEFGHIJ", 80, 7, 0, 0, 1));
    EXPECT_EQ(drawn("          AB", 80, 7, 0, 0, 1), RgbaCanvas(80, 7));  // spaces count too
    EXPECT_EQ(drawn("", 10, 10, 0, 0, 1), RgbaCanvas(10, 10));
    EXPECT_EQ(drawn("A", 10, 10, 0, 0, 0), RgbaCanvas(10, 10));
}

TEST(PixelFont, DrawsOnlyTheVisiblePartOfTextBeyondTheEdges) {
    // The same text on a large canvas and on a small one shifted over its
    // left and bottom edges: every visible pixel matches, nothing wraps.
    const RgbaCanvas whole = drawn("HI", 60, 60, 20, 20, 2);
    // Moving the start from (20, 20) to (-5, 15) shifts the text by 25 and 5, the offsets added
    // back in the comparison below. The largest position read there is (44, 29), well inside the
    // 60 by 60 canvas.
    const RgbaCanvas clipped = drawn("HI", 20, 25, -5, 15, 2);
    for (std::uint32_t y = 0; y < 25; ++y)
        for (std::uint32_t x = 0; x < 20; ++x)
            ASSERT_EQ(clipped.color_at(x, y), whole.color_at(x + 25, y + 5)) << x << "," << y;
    // Without this check the loop would also pass if both drawings were blank.
    EXPECT_NE(bounding_box(clipped, kOpaqueWhite), Box{});
    // The extreme positions probe the coordinate arithmetic: a sum that wrapped around 32 bits
    // could land back on the canvas, so the result must stay blank.
    constexpr auto far = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(drawn("WWWWWWWWWW", 40, 40, far, far, 9), RgbaCanvas(40, 40));
    EXPECT_EQ(drawn("W", 40, 40, std::numeric_limits<std::int32_t>::max(), 0, 9), RgbaCanvas(40, 40));
}

// The whole text is (6 * count - 1) * scale wide, because the last character has no gap after it.
// For "HH" at scale 4 that is 44, so x starts at (256 - 44) / 2 = 106 and ends at 149; the height
// is 28, so y runs from 20 - 14 = 6 to 33.
TEST(OutlinedText, IsCentredAsTheWholeTextButDrawsTenCharacters) {
    struct Case {
        const char* text;
        std::int32_t centre_y;
        std::uint32_t scale;
        // Left, top, right and bottom, with the last two inclusive.
        Box fill;
    };
    const Case cases[] = {
        // one glyph at scale 5: box at x 115, y 187, 25 by 35 ("M" inks all four edges)
        {"M", 204, 5, {115, 187, 139, 221}},
        // twelve at scale 3: placed for 213 pixels (x 21), drawn up to J's right edge
        {"ABCDEFGHIJKL", 100, 3, {21, 90, 197, 110}},
        {"HH", 20, 4, {106, 6, 149, 33}},
    };
    for (const Case& c : cases) {
        RgbaCanvas canvas(256, 256);
        // The outline is black so that searching for white finds the fill alone.
        draw_outlined_text(canvas, c.text, c.centre_y, c.scale, kOpaqueWhite, pack_color(0, 0, 0, 255));
        EXPECT_EQ(box_text(bounding_box(canvas, kOpaqueWhite)), box_text(c.fill)) << c.text;
    }
}

TEST(OutlinedText, RingsTheFillWithOffsetCopiesOfTheOutline) {
    // A single '-' at scale 4 (radius 2) and at scale 9 (radius 4): the ink
    // around the bar is the bar widened by exactly the offsets with
    // dx^2 + dy^2 <= r^2 + 1, and the translucent outline is blended once per
    // offset that covers a pixel.
    for (const std::uint32_t scale : {4u, 9u}) {
        const std::int64_t radius = scale == 4 ? 2 : 4;
        RgbaCanvas canvas(64, 64);
        draw_outlined_text(canvas, "-", 32, scale, kOpaqueWhite, pack_color(0, 0, 0, 100));
        // One glyph is five columns wide without its gap. Scale 4 gives 22, and scale 9 gives 19 /
        // 2 = 9, rounded down.
        const std::int64_t left = (64 - (5 * std::int64_t{scale})) / 2;
        // The half height is rounded down before it is subtracted: at scale 9 it is 63 / 2 = 31,
        // so the glyph starts at y 1 and the bar at 1 + 27 = 28.
        const std::int64_t top = 32 - 7 * std::int64_t{scale} / 2 + 3 * std::int64_t{scale};  // the bar is glyph row 3
        const std::int64_t right = left + 5 * std::int64_t{scale} - 1;
        const std::int64_t bottom = top + scale - 1;
        for (std::int64_t y = 0; y < 64; ++y)
            for (std::int64_t x = 0; x < 64; ++x) {
                // Counts the shifted copies of the bar that cover this pixel, by moving the pixel
                // back by each offset. At scale 4 the bar starts at (22, 30). Pixel (21, 29) is
                // reached by (-1, -1), (-1, -2) and (-2, -1), so it counts 3; pixel (20, 28) would
                // need (-2, -2), whose 8 exceeds 5, so it stays transparent.
                int covering = 0;
                for (std::int64_t dy = -radius; dy <= radius; ++dy)
                    for (std::int64_t dx = -radius; dx <= radius; ++dx)
                        if (dx * dx + dy * dy <= radius * radius + 1 && x - dx >= left && x - dx <= right &&
                            y - dy >= top && y - dy <= bottom)
                            ++covering;
                const std::uint8_t* pixel = canvas.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                const bool in_bar = x >= left && x <= right && y >= top && y <= bottom;
                if (in_bar) {
                    // The opaque fill must win over every outline copy beneath it, hence exact
                    // white.
                    ASSERT_EQ(pixel_text(canvas, x, y), "ffffffff");
                } else if (covering == 0) {
                    ASSERT_EQ(pixel[3], 0) << x << "," << y;
                } else {
                    RgbaCanvas expected(1, 1);
                    // Each blend cuts its result to whole bytes, so the expected colour is built
                    // by the same number of steps, not by one closed formula.
                    for (int i = 0; i < covering; ++i) expected.blend(0, 0, pack_color(0, 0, 0, 100));
                    ASSERT_EQ(pixel_text(canvas, x, y), pixel_text(expected, 0, 0))
                        << "scale " << scale << " at " << x << "," << y << " covered " << covering;
                }
            }
    }
}

// Outer whitespace goes first, Unicode blanks included, then every leading '#', and exactly six
// characters must remain. One '+' may stand in for a digit: "+ABCDE" is read as 0x0ABCDE, giving
// 0A, BC, DE. Whitespace after the '#' is not removed, so "# ABCDE" is refused. The alpha of a
// colour that was read is 255.
TEST(HexColor, ReadsSixDigitsAndFallsBackOnAnythingElse) {
    struct Case {
        const char* text;
        PackedColor expected;
    };
    const PackedColor blue = pack_color(0x3B, 0x82, 0xF6, 255);
    const Case cases[] = {
        {" #3b82f6 ", blue},
        {"3B82F6", blue},
        {"##FFFFFF", pack_color(255, 255, 255, 255)},
        {"\u00A0\t#102648\u2003", pack_color(0x10, 0x26, 0x48, 255)},
        {"#+ABCDE", pack_color(0x0A, 0xBC, 0xDE, 255)},
        {"#000000", pack_color(0, 0, 0, 255)},
        {"#FFF", kFallbackColor},
        {"#GGGGGG", kFallbackColor},
        {"#FFFFFFFF", kFallbackColor},
        {"#-ABCDE", kFallbackColor},
        {"#++ABCD", kFallbackColor},
        {"# ABCDE", kFallbackColor},
        {"0x1234", kFallbackColor},
        {"#12 456", kFallbackColor},
        {"", kFallbackColor},
        {"#", kFallbackColor},
    };
    for (const Case& c : cases) EXPECT_EQ(pixel_text(parse_hex_color(c.text)), pixel_text(c.expected)) << c.text;
    // The fallback is the same blue as in the first two rows, so only the rows with other colours
    // can tell a successful reading from a refusal.
    EXPECT_EQ(kFallbackColor, 0xFFF6823Bu);
}

}  // namespace
}  // namespace mirrovane::icon
