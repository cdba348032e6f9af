#include "core/icon/clone_icon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"
#include "core/icon/pixel_font.h"
#include "tests/helpers/temp_home.h"
#include "tests/icon/icon_test_support.h"

namespace mirrovane::icon {
namespace {

namespace fs = std::filesystem;
using testing::bounding_box;
using testing::Box;
using testing::box_text;
using testing::pixel_text;

constexpr PackedColor kWhite = pack_color(255, 255, 255, 255);
constexpr PackedColor kBlack = pack_color(0, 0, 0, 255);
constexpr PackedColor kInitialsFill = pack_color(0xF4, 0xF8, 0xFF, 255);
constexpr PackedColor kBadgeBlue = pack_color(0x3B, 0x82, 0xF6, 255);

// Rows of the default web-app tile (#102648 toward #3B82F6), worked out step
// by step in single precision.
const char* const kWebRow12 = "25539dff";
const char* const kWebRow87 = "224d91ff";
const char* const kWebRow128 = "20498bff";
const char* const kWebRow189 = "1e4582ff";
const char* const kWebRow200 = "1e4481ff";
const char* const kWebRow218 = "1d427eff";
const char* const kWebRow243 = "1c407aff";

IconStyleConfig style_with(BadgeStyle badge_style, std::string label = "2") {
    IconStyleConfig style = default_icon_style();
    style.badgeStyle = badge_style;
    style.badgeText = std::move(label);
    return style;
}

Box box_of(const RgbaCanvas& canvas, PackedColor color) { return bounding_box(canvas, color); }

TEST(CloneIconInitials, TakesTheFirstLetterOrDigitOfTheFirstTwoWords) {
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"Slack", "S"},
        {"  my   app  ", "MA"},
        {"Visual (Beta) Studio", "VS"},
        {"Team (Work)", "T"},
        {"123 go", "1G"},
        {"x1 y2 z3", "XY"},
        {"", "MV"},
        {"   ", "MV"},
        {"(a) [b] -c", "MV"},
        {"\u00DFeta app", "SSA"},      // ß upper-cases to SS
        {"istanbul izmir", "II"},      // root locale: no dotted capital
        {"\u0131\u015F\u0131k", "I"},  // dotless ı
        {"\u00D6yk\u00FC \u00C7elik", "\u00D6\u00C7"},
        {"\u00E4rger", "\u00C4"},
        {"a\u00A0b\u2003c", "AB"},  // no-break space and em space separate words
        {"\u0663 abc", "\u0663A"},  // an Arabic-Indic digit is numeric
        {"\u65E5\u672C \u8A9E", "\u65E5\u8A9E"},
    };
    for (const Case& c : cases) EXPECT_EQ(clone_icon_initials(c.name), c.initials) << c.name;
}

TEST(CloneIcon, DefaultWebAppTileCarriesInitialsAndLabel) {
    const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", default_icon_style());
    ASSERT_EQ(canvas.width(), 256u);
    ASSERT_EQ(canvas.height(), 256u);
    struct Probe {
        std::uint32_t x, y;
        const char* expected;
    };
    const Probe probes[] = {
        // tile rows, tinted toward the badge colour, lighter at the top
        {128, 12, kWebRow12},
        {128, 128, kWebRow128},
        {128, 243, kWebRow243},
        // outside the tile and at its corner arcs (radius 56.32 around 68.32
        // and 187.68); in single precision 244 - 187.68 exceeds 56.32, so the
        // last row and column of the tile area stay empty
        {11, 128, "00000000"},
        {244, 128, "00000000"},
        {128, 244, "00000000"},
        {0, 0, "00000000"},
        {12, 128, kWebRow128},
        {243, 128, kWebRow128},
        {12, 68, "00000000"},
        {12, 69, "224e94ff"},
        {28, 28, "00000000"},
        {29, 29, "24519aff"},
        // "S" at scale 9: cell from x 105, rows 83-145, its top bar in columns 114-149
        {114, 83, "f4f8ffff"},
        {149, 91, "f4f8ffff"},
        // the outline (radius 4, #081024 at 180) reaches 4 columns left of the
        // bar, where three offsets cover the pixel; one column further is tile
        {110, 87, "081126ff"},
        {109, 87, kWebRow87},
        // the label "2" at scale 5: glyph box from x 115, rows 187-221, with an
        // opaque black outline of radius 2 (offsets with dx^2 + dy^2 <= 5)
        {120, 187, "ffffffff"},
        {134, 191, "ffffffff"},
        {139, 221, "ffffffff"},
        {118, 189, "000000ff"},
        {117, 189, kWebRow189},
        {119, 185, "000000ff"},
        {118, 185, "1e4583ff"},
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel_text(canvas, p.x, p.y), p.expected) << p.x << "," << p.y;
    EXPECT_EQ(box_text(box_of(canvas, kInitialsFill)), box_text({105, 83, 149, 145}));
    EXPECT_EQ(box_text(box_of(canvas, kWhite)), box_text({115, 187, 139, 221}));
}

TEST(CloneIcon, AppInstanceTileUsesItsOwnBaseColour) {
    const RgbaCanvas canvas = compose_clone_icon(CloneKind::AppInstance, "Slack", style_with(BadgeStyle::None));
    EXPECT_EQ(pixel_text(canvas, 128, 12), "264f9bff");
    EXPECT_EQ(pixel_text(canvas, 128, 243), "1d3c77ff");
}

TEST(CloneIcon, BadgeColourTintsTheTileAndMalformedTextFallsBack) {
    IconStyleConfig style = style_with(BadgeStyle::None);
    style.badgeColorHex = "not a colour";
    EXPECT_EQ(compose_clone_icon(CloneKind::WebApp, "Slack", style),
              compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::None)));
    // #102648 toward #FF0000 in the single-precision steps of the default
    // rows: about 49% of the badge colour in row 12, 29% in row 243.
    style.badgeColorHex = "#FF0000";
    const RgbaCanvas red = compose_clone_icon(CloneKind::WebApp, "Slack", style);
    EXPECT_EQ(pixel_text(red, 128, 12), "851324ff");
    EXPECT_EQ(pixel_text(red, 128, 128), "6d172bff");
    EXPECT_EQ(pixel_text(red, 128, 243), "551a33ff");
}

TEST(CloneIcon, DrawsGlyphlessInitialsAsTheirStandIns) {
    struct Case {
        const char* name;
        const char* drawn_like;
    };
    const Case cases[] = {
        {"\u00C4rger", "\u00C9clair"},  // both outside the font: a question mark
        {"\u00D6yk\u00FC \u015Een", "Oyku Sen"},
        {"\u00DCmit \u00C7elik", "Umit Celik"},
        {"\u0130nci \u011Ful", "Inci Gul"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compose_clone_icon(CloneKind::WebApp, c.name, style_with(BadgeStyle::None)),
                  compose_clone_icon(CloneKind::WebApp, c.drawn_like, style_with(BadgeStyle::None)))
            << c.name;
    // ß gives three initials (SSA), centred as three: 153 pixels from x 51
    const RgbaCanvas three = compose_clone_icon(CloneKind::WebApp, "\u00DFeta app", style_with(BadgeStyle::None));
    EXPECT_EQ(box_text(box_of(three, kInitialsFill)), box_text({51, 83, 203, 145}));
    // no initials to take: MV
    EXPECT_EQ(compose_clone_icon(CloneKind::WebApp, "", style_with(BadgeStyle::None)),
              compose_clone_icon(CloneKind::WebApp, "Mail Viewer", style_with(BadgeStyle::None)));
}

TEST(CloneIcon, OutlinedLabelFollowsPositionAndLength) {
    struct Case {
        const char* label;
        float position;
        Box white;
    };
    const Case cases[] = {
        {"2", 0.0f, {115, 13, 139, 47}},              // clamped to 0.12: centre row 30
        {"2", 0.8f, {115, 187, 139, 221}},            // centre row 204
        {"2", 1.5f, {115, 213, 139, 247}},            // clamped to 0.9: centre row 230
        {"ABCD", 0.8f, {82, 190, 173, 217}},          // scale 4
        {"ABCDEFG", 0.8f, {66, 194, 188, 214}},       // scale 3
        {"ABCDEFGHIJKL", 0.8f, {21, 194, 197, 214}},  // centred as 12, drawn as 10
        {"  2  ", 0.8f, {115, 187, 139, 221}},        // blanks around the label are dropped
    };
    for (const Case& c : cases) {
        IconStyleConfig style = style_with(BadgeStyle::OutlinedLabel, c.label);
        style.labelPositionY = c.position;
        const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", style);
        EXPECT_EQ(box_text(box_of(canvas, kWhite)), box_text(c.white)) << c.label << " at " << c.position;
    }
}

TEST(CloneIcon, OutlinedLabelReadsItsOwnColours) {
    IconStyleConfig style = style_with(BadgeStyle::OutlinedLabel);
    style.labelTextColorHex = "#00FF00";
    style.labelOutlineColorHex = "#zzzzzz";
    const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", style);
    EXPECT_EQ(box_text(box_of(canvas, pack_color(0, 255, 0, 255))), box_text({115, 187, 139, 221}));
    EXPECT_EQ(pixel_text(canvas, 118, 189), pixel_text(kBadgeBlue));  // malformed outline: #3B82F6
}

TEST(CloneIcon, CornerPillAndTopRightTag) {
    struct Probe {
        std::uint32_t x, y;
        const char* expected;
    };
    // cornerPill, label 2: scale 4, pill over columns 196-245 and rows 194-243
    // with corner radius 22.5, text at (211, 205)
    const RgbaCanvas pill = compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::CornerPill));
    const Probe pill_probes[] = {
        {200, 218, "397ff1ff"},                          // badge colour at alpha 245 over the tile
        {196, 218, "397ff1ff"},                          // the left edge, exactly on the corner radius
        {195, 218, kWebRow218}, {196, 194, "1e4481ff"},  // the cut corner shows the tile
        {245, 243, "00000000"}, {240, 218, "3b82f6f5"},  // beyond the tile: over transparency
        {246, 218, "00000000"},
    };
    for (const Probe& p : pill_probes) EXPECT_EQ(pixel_text(pill, p.x, p.y), p.expected) << p.x << "," << p.y;
    EXPECT_EQ(box_text(box_of(pill, kWhite)), box_text({211, 205, 230, 232}));
    EXPECT_EQ(box_text(box_of(pill, kBlack)), box_text({}));  // no outline

    const RgbaCanvas tag = compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::TopRightTag));
    EXPECT_EQ(box_text(box_of(tag, kWhite)), box_text({211, 23, 230, 50}));
    EXPECT_EQ(pixel_text(tag, 240, 36), "3b82f6f5");
    EXPECT_EQ(pixel_text(tag, 220, 11), "00000000");
    EXPECT_EQ(pixel_text(tag, 220, 62), "234f95ff");  // the tile row below the tag

    // four characters take scale 3; a long label widens the pill to its cap
    // of 232 columns and starts the text far to the left, clipped
    const RgbaCanvas wide = compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::CornerPill, "ABCD"));
    EXPECT_EQ(box_text(box_of(wide, kWhite)), box_text({162, 212, 230, 232}));
    const RgbaCanvas longest =
        compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::CornerPill, "ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(pixel_text(longest, 15, 222), "3b82f6f5");  // the pill starts at column 14
    EXPECT_EQ(pixel_text(longest, 13, 222), "00000000");
    EXPECT_EQ(pixel_text(longest, 30, 218), "397ff1ff");
    // the text starts at x -48: A and B fall off, C shows its right column
    EXPECT_EQ(box_text(box_of(longest, kWhite)), box_text({0, 212, 128, 232}));
}

TEST(CloneIcon, HugeLabelsNeitherWrapNorCrash) {
    const std::string huge(3'000'000, 'W');
    for (const BadgeStyle badge_style :
         {BadgeStyle::OutlinedLabel, BadgeStyle::CornerPill, BadgeStyle::TopRightTag, BadgeStyle::BottomBanner}) {
        const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", style_with(badge_style, huge));
        EXPECT_EQ(box_text(box_of(canvas, kWhite)), box_text({})) << to_text(badge_style);
    }
}

TEST(CloneIcon, BottomBanner) {
    const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::BottomBanner));
    struct Probe {
        std::uint32_t x, y;
        const char* expected;
    };
    const Probe probes[] = {
        {18, 200, "397deeff"},  {237, 200, "397deeff"},  // badge colour at alpha 238 over the tile
        {17, 200, kWebRow200},  {238, 200, kWebRow200}, {100, 177, "1e4684ff"},
        {100, 178, "397deeff"}, {18, 237, "3b82f6ee"},  // square corner, over the tile's transparent arc corner
        {100, 238, "1c417bff"},
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel_text(canvas, p.x, p.y), p.expected) << p.x << "," << p.y;
    // text centred on row 208 at scale 4: x 118, rows 194-221
    EXPECT_EQ(box_text(box_of(canvas, kWhite)), box_text({118, 194, 137, 221}));
    // six characters take scale 3
    const RgbaCanvas six =
        compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::BottomBanner, "ABCDEF"));
    EXPECT_EQ(box_text(box_of(six, kWhite)), box_text({75, 198, 179, 218}));
}

TEST(CloneIcon, RingFramesTheTileWithoutText) {
    IconStyleConfig ring_only = style_with(BadgeStyle::RingOnly);
    ring_only.showRing = false;
    IconStyleConfig blank_label_with_ring = style_with(BadgeStyle::OutlinedLabel, "   ");
    blank_label_with_ring.showRing = true;
    for (const IconStyleConfig& style : {ring_only, blank_label_with_ring}) {
        const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", style);
        struct Probe {
            std::uint32_t x, y;
            const char* expected;
        };
        const Probe probes[] = {
            // a band of 10 pixels; single-precision corner centres (10 + R
            // rounds up) move it to columns and rows 11-20 and 236-245
            {11, 128, "3b82f6ff"},  {20, 128, "3b82f6ff"},  {10, 128, "00000000"},  {21, 128, kWebRow128},
            {236, 128, "3b82f6ff"}, {245, 128, "3b82f6ff"}, {235, 128, kWebRow128}, {246, 128, "00000000"},
            {128, 11, "3b82f6ff"},  {128, 245, "3b82f6ff"}, {128, 10, "00000000"},  {128, 246, "00000000"},
            {30, 30, "3b82f6ff"},  // inside the outer corner arc, outside the inner one
            {25, 25, "00000000"},  // beyond the outer corner arc
            {10, 10, "00000000"},
        };
        for (const Probe& p : probes) EXPECT_EQ(pixel_text(canvas, p.x, p.y), p.expected) << p.x << "," << p.y;
        EXPECT_EQ(box_text(box_of(canvas, kWhite)), box_text({}));
        EXPECT_EQ(box_text(box_of(canvas, kInitialsFill)), box_text({105, 83, 149, 145}));
    }
    // with a label the ring sits under the badge
    IconStyleConfig ring_and_label = style_with(BadgeStyle::OutlinedLabel);
    ring_and_label.showRing = true;
    const RgbaCanvas both = compose_clone_icon(CloneKind::WebApp, "Slack", ring_and_label);
    EXPECT_EQ(pixel_text(both, 11, 128), "3b82f6ff");
    EXPECT_EQ(box_text(box_of(both, kWhite)), box_text({115, 187, 139, 221}));
}

TEST(CloneIcon, NoneStyleDrawsNoBadge) {
    const RgbaCanvas canvas = compose_clone_icon(CloneKind::WebApp, "Slack", style_with(BadgeStyle::None));
    EXPECT_EQ(box_text(box_of(canvas, kWhite)), box_text({}));
    EXPECT_EQ(pixel_text(canvas, 10, 128), "00000000");
}

class CloneIconFiles : public ::testing::Test {
protected:
    mirrovane::testing::TempHome home_;
    fs::path icons() const { return home_.data_root() / "Icons"; }
};

TEST_F(CloneIconFiles, WritesPngAndIcoIntoNewFolders) {
    const fs::path png_path = icons() / "nested" / "clone.png";
    const fs::path ico_path = icons() / "other" / "clone.ico";
    ASSERT_TRUE(render_clone_icon(CloneKind::WebApp, "Slack", default_icon_style(), png_path, ico_path));
    const RgbaCanvas expected = compose_clone_icon(CloneKind::WebApp, "Slack", default_icon_style());

    const std::string png = mirrovane::testing::read_file(png_path);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\0\0\0\x01\0", 8));  // 256 by 256
    EXPECT_EQ(png[24], 8);                                                 // bit depth
    EXPECT_EQ(png[25], 6);                                                 // colour type RGBA
    auto decoded = decode_png(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, expected);

    const std::string ico = mirrovane::testing::read_file(ico_path);
    ASSERT_GT(ico.size(), 22u);
    std::string header("\0\0\x01\0\x01\0\x80\x80\0\0\0\0\x20\0", 14);
    testing::append_u32(header, static_cast<std::uint32_t>(ico.size() - 22));
    testing::append_u32(header, 22);
    EXPECT_EQ(ico.substr(0, 22), header);
    auto small = decode_png(ico.substr(22));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 128u);
    EXPECT_EQ(small->height(), 128u);
    EXPECT_EQ(*small, resize_lanczos3(expected, 128, 128));
    auto through_reader = decode_ico(ico);
    ASSERT_TRUE(through_reader);
    EXPECT_EQ(*through_reader, *small);

    // a second render replaces both files and leaves no temporary behind
    IconStyleConfig other = style_with(BadgeStyle::CornerPill);
    ASSERT_TRUE(render_clone_icon(CloneKind::WebApp, "Slack", other, png_path, ico_path));
    EXPECT_EQ(*decode_png(mirrovane::testing::read_file(png_path)),
              compose_clone_icon(CloneKind::WebApp, "Slack", other));
    EXPECT_EQ(std::distance(fs::directory_iterator(png_path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CloneIconFiles, PngPathThatIsAFolderFailsBeforeTheIco) {
    const fs::path png_path = icons() / "clone.png";
    const fs::path ico_path = icons() / "clone.ico";
    fs::create_directories(png_path);
    auto rendered = render_clone_icon(CloneKind::WebApp, "Slack", default_icon_style(), png_path, ico_path);
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error().kind, CoreErrorKind::OperationFailed);
    EXPECT_EQ(rendered.error().text, "Failed to write PNG icon: Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(ico_path));
    EXPECT_TRUE(fs::is_empty(png_path));
    EXPECT_EQ(std::distance(fs::directory_iterator(icons()), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(CloneIconFiles, IcoPathThatIsAFolderKeepsTheNewPng) {
    const fs::path png_path = icons() / "clone.png";
    const fs::path ico_path = icons() / "clone.ico";
    fs::create_directories(ico_path);
    auto rendered = render_clone_icon(CloneKind::WebApp, "Slack", default_icon_style(), png_path, ico_path);
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error().kind, CoreErrorKind::OperationFailed);
    EXPECT_EQ(rendered.error().text, "Failed to write ICO icon: Is a directory (os error 21)");
    EXPECT_TRUE(decode_png(mirrovane::testing::read_file(png_path)));
}

TEST_F(CloneIconFiles, FolderThatCannotBeMadeIsAnIoErrorAndNothingIsWritten) {
    fs::create_directories(icons());
    mirrovane::testing::write_file(icons() / "plain-file", "x");
    struct Case {
        fs::path png;
        fs::path ico;
    };
    const Case cases[] = {
        {icons() / "plain-file" / "clone.png", icons() / "clone.ico"},
        {icons() / "clone.png", icons() / "plain-file" / "sub" / "clone.ico"},
    };
    for (const Case& c : cases) {
        auto rendered = render_clone_icon(CloneKind::WebApp, "Slack", default_icon_style(), c.png, c.ico);
        ASSERT_FALSE(rendered);
        EXPECT_EQ(rendered.error().kind, CoreErrorKind::Io);
        EXPECT_FALSE(fs::exists(icons() / "clone.png"));
        EXPECT_FALSE(fs::exists(icons() / "clone.ico"));
    }
}

TEST_F(CloneIconFiles, PathsWithoutAFolderAreWrittenWhereTheyAre) {
    const fs::path previous = fs::current_path();
    fs::current_path(home_.root());
    auto rendered = render_clone_icon(CloneKind::AppInstance, "Editor", default_icon_style(), "icon.png", "icon.ico");
    fs::current_path(previous);
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(fs::is_regular_file(home_.root() / "icon.png"));
    EXPECT_TRUE(fs::is_regular_file(home_.root() / "icon.ico"));
}

}  // namespace
}  // namespace mirrovane::icon
