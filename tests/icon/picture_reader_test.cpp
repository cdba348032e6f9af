/*
 * Checks that picture files decode to the right pixels, that oversized or damaged ones are
 * refused, and that a custom picture reaches the composed icon. Well-formed inputs come from the
 * shared support helpers, while the local announcing helpers make files whose headers claim a size
 * their data does not back. The decoder tests hand those bytes straight to the readers and mostly
 * compare canvases as rows of hex text. The fixture tests go through the disk instead: they write
 * the bytes under a temporary home, name the path in an icon style and compose. There an unusable
 * file shows up as the initials tile, not as an error.
 */
#include "core/icon/picture_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/icon/clone_icon.h"
#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"
#include "tests/helpers/temp_home.h"
#include "tests/icon/icon_test_support.h"

namespace mirrovane::icon {
namespace {

namespace fs = std::filesystem;
using testing::append_u16;
using testing::append_u32;
using testing::append_u32_big;
using testing::make_picture;
using testing::pixel_text;
using testing::solid_picture;

constexpr PackedColor kRed = pack_color(255, 0, 0, 255);
constexpr PackedColor kBlue = pack_color(0, 0, 255, 255);
constexpr PackedColor kGreen = pack_color(20, 200, 40, 255);
constexpr PackedColor kClear = pack_color(0, 0, 0, 0);

// Every pixel different, so a flipped, shifted or swizzled decode shows.
RgbaCanvas pattern(std::uint32_t width, std::uint32_t height, bool with_alpha = false) {
    // Each channel is cut to one byte, so larger pictures wrap: red is 243 at x = 6 and 283 - 256
    // = 27 at x = 7. At 5 by 3 the alpha runs from 10 to 30 * 4 + 60 * 2 + 10 = 250, so every
    // pixel there is partly transparent.
    return make_picture(width, height, [with_alpha](std::uint32_t x, std::uint32_t y) {
        return pack_color(static_cast<std::uint8_t>(40 * x + 3), static_cast<std::uint8_t>(70 * y + 5),
                          static_cast<std::uint8_t>(250 - 20 * x - 9 * y),
                          with_alpha ? static_cast<std::uint8_t>(30 * x + 60 * y + 10) : 255);
    });
}

// Turns a canvas into one line of text per row, so that a failed comparison shows which row and
// which pixel differ.
std::vector<std::string> pixel_rows(const RgbaCanvas& canvas) {
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < canvas.height(); ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < canvas.width(); ++x) row += (x ? " " : "") + pixel_text(canvas, x, y);
        rows.push_back(row);
    }
    return rows;
}

// The length field counts the data alone, while the CRC covers the type and the data. Both are
// stored big-endian. The CRC has to be right, or a reader could reject the file for its checksum
// before the fault under test matters.
std::string png_chunk(const std::string& type, const std::string& data) {
    std::string chunk;
    append_u32_big(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    chunk += body;
    append_u32_big(chunk, static_cast<std::uint32_t>(
                              crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return chunk;
}

// A well-formed PNG header announcing a picture of this size, and a few bytes
// of pixel data.
std::string png_announcing(std::uint32_t width, std::uint32_t height) {
    std::string header;
    append_u32_big(header, width);
    append_u32_big(header, height);
    // Eight bits a channel, colour type 6 (RGBA), then zero for compression, filter and interlace.
    // With the two sizes this makes the 13 bytes of an IHDR. The explicit length keeps the zero
    // bytes, at which a plain literal would end.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    // The IDAT holds just the two-byte zlib header, so the chunks are valid but no row can be
    // decoded from them.
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", "\x78\x9c") +
           png_chunk("IEND", "");
}

// A real JPEG whose frame header is rewritten to announce another size.
std::string jpeg_announcing(std::uint16_t width, std::uint16_t height) {
    std::string file = testing::jpeg_file(solid_picture(8, 8, kGreen));
    // FF C0 starts the frame header of a baseline JPEG. A progressive one uses FF C2, so this
    // search depends on jpeg_file being called with its default.
    const std::size_t frame = file.find("\xFF\xC0");
    // The marker takes two bytes, the segment length two and the sample precision one, which puts
    // the height at offset 5 and the width at 7, high byte first. A height of 20000 is stored as
    // 78, 32, since 78 * 256 + 32 = 20000.
    file[frame + 5] = static_cast<char>(height >> 8);
    file[frame + 6] = static_cast<char>(height & 0xFF);
    file[frame + 7] = static_cast<char>(width >> 8);
    file[frame + 8] = static_cast<char>(width & 0xFF);
    return file;
}

// A BMP that ends right after its headers: 14 bytes of file header plus 40 of info header, so both
// the file size and the pixel offset are 54. A negative height marks rows stored top-down.
std::string bmp_announcing(std::int32_t width, std::int32_t height) {
    std::string file = "BM";
    append_u32(file, 54);
    append_u32(file, 0);
    append_u32(file, 54);
    return file + testing::info_header(width, height, 32);
}

TEST(PictureFormat, IsChosenByExtensionWithoutRegardToCase) {
    struct Case {
        const char* path;
        std::optional<PictureFormat> format;
    };
    const Case cases[] = {
        {"a.png", PictureFormat::Png},   {"/x/a.PNG", PictureFormat::Png},
        {"a.ApNg", PictureFormat::Png},  {"a.jpg", PictureFormat::Jpeg},
        {"a.JPEG", PictureFormat::Jpeg}, {"a.jfif", PictureFormat::Jpeg},
        {"a.Bmp", PictureFormat::Bmp},   {"a.ICO", PictureFormat::Ico},
        {"a.b.png", PictureFormat::Png}, {"a.gif", std::nullopt},
        {"a.webp", std::nullopt},        {"png", std::nullopt},
        {"a.png.txt", std::nullopt},     {"a.", std::nullopt},
        {"a.pn", std::nullopt},
    };
    // Only the part after the last dot counts, so "a.b.png" is a PNG and "a.png.txt" is nothing. A
    // bare "png" has no dot and thus no extension.
    for (const Case& c : cases) EXPECT_EQ(picture_format_for(c.path), c.format) << c.path;
}

TEST(PictureReaders, DecodeEveryLayoutToTheSamePixels) {
    const RgbaCanvas opaque = pattern(5, 3);
    const RgbaCanvas translucent = pattern(5, 3, true);
    // Pixels hidden by the AND mask are expected as all zeros, not just with alpha 0. The
    // comparison covers the colour bytes too, so a decoder that kept the hidden colour would fail
    // here.
    const RgbaCanvas masked = make_picture(
        5, 3, [&](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 == 0 ? kClear : opaque.color_at(x, y); });
    // At five pixels a row the indices read 0 1 2 0 1, then 2 0 1 2 0, then 1 2 0 1 2. The top and
    // bottom rows differ, so a picture decoded upside down is noticed. The odd width also makes
    // the BMP rows need padding to four bytes.
    std::vector<std::uint8_t> indices(15);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 3);
    const std::vector<PackedColor> palette = {kRed, kGreen, kBlue};
    const RgbaCanvas indexed =
        make_picture(5, 3, [&](std::uint32_t x, std::uint32_t y) { return palette[indices[y * 5 + x]]; });

    struct Case {
        const char* what;
        PictureFormat format;
        std::string file;
        const RgbaCanvas& expected;
    };
    const Case cases[] = {
        {"PNG", PictureFormat::Png, testing::png_file(translucent), translucent},
        {"BMP 24-bit", PictureFormat::Bmp, testing::bmp_file_24(opaque), opaque},
        {"BMP 8-bit", PictureFormat::Bmp, testing::bmp_file_8(5, 3, palette, indices), indexed},
        {"BMP 8-bit top-down", PictureFormat::Bmp, testing::bmp_file_8(5, 3, palette, indices, true), indexed},
        {"BMP 32-bit with alpha mask", PictureFormat::Bmp, testing::bmp_file_32_alpha(translucent), translucent},
        {"ICO with PNG", PictureFormat::Ico, testing::ico_file({{5, 3, 32, testing::png_file(translucent)}}),
         translucent},
        {"ICO with 32-bit bitmap", PictureFormat::Ico,
         testing::ico_file({{5, 3, 32, testing::ico_dib_32(translucent)}}), translucent},
        {"ICO with 24-bit bitmap and mask", PictureFormat::Ico,
         testing::ico_file(
             {{5, 3, 24,
               testing::ico_dib_24(opaque, [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 == 0; })}}),
         masked},
    };
    for (const Case& c : cases) {
        auto decoded = decode_picture(c.file, c.format);
        ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().text;
        EXPECT_EQ(pixel_rows(*decoded), pixel_rows(c.expected)) << c.what;
    }
}

TEST(PictureReaders, ReadRunLengthAndPackedBitmaps) {
    // Run-length 8-bit, 4 by 2: the bottom row a run of four, then a row of
    // three literal pixels; the pixel the coding skips stays transparent.
    std::string dib = testing::info_header(4, 2, 8, 1, 2);
    for (const PackedColor color : {kRed, kBlue}) {
        // BMP palette entries are stored blue, green, red and a zero byte.
        dib += std::string{static_cast<char>(blue_of(color)), static_cast<char>(green_of(color)),
                           static_cast<char>(red_of(color)), '\0'};
    }
    // Traced in pairs: 04 01 is four pixels of index 1, 00 00 ends the row, 00 03 introduces the
    // literals 0, 1, 0 plus one padding byte that keeps the data even, and 00 01 ends the picture.
    // Rows run bottom-up, so the run of blue becomes the second row of the result.
    dib += std::string("\x04\x01\x00\x00\x00\x03\x00\x01\x00\x00\x00\x01", 12);
    std::string rle = "BM";
    append_u32(rle, static_cast<std::uint32_t>(14 + dib.size()));
    append_u32(rle, 0);
    // The pixels start after 14 bytes of file header, 40 of info header and two palette entries of
    // 4 bytes each.
    append_u32(rle, 14 + 48);
    rle += dib;
    auto decoded = decode_bmp(rle);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(pixel_rows(*decoded),
              (std::vector<std::string>{"ff0000ff 0000ffff ff0000ff 00000000", "0000ffff 0000ffff 0000ffff 0000ffff"}));

    // 16-bit without masks: five bits a channel, scaled to 0-255.
    std::string packed = "BM";
    append_u32(packed, 14 + 40 + 4);
    append_u32(packed, 0);
    append_u32(packed, 54);
    packed += testing::info_header(2, 1, 16);
    append_u16(packed, 0x7C00);  // red
    // Green and blue are both 16 of 31, and 16 * 255 / 31 = 131.6 rounds to 132, which is the 84
    // in the expected text.
    append_u16(packed, 0x0210);  // half green, half blue
    decoded = decode_bmp(packed);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(pixel_rows(*decoded), (std::vector<std::string>{"ff0000ff 008484ff"}));
}

TEST(PictureReaders, IcoTakesItsLargestImage) {
    // The largest image sits in the middle, so taking the first or the last entry would fail. It
    // is also the one bitmap between two PNGs, which rules out a preference for PNG data.
    const std::string file = testing::ico_file({
        {16, 16, 32, testing::png_file(solid_picture(16, 16, kRed))},
        {48, 48, 32, testing::ico_dib_32(solid_picture(48, 48, kGreen))},
        {32, 32, 32, testing::png_file(solid_picture(32, 32, kBlue))},
    });
    auto decoded = decode_ico(file);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(decoded->width(), 48u);
    EXPECT_EQ(pixel_text(*decoded, 7, 7), pixel_text(kGreen));
}

TEST(PictureReaders, JpegDecodesColourAndCmyk) {
    auto decoded = decode_jpeg(testing::jpeg_file(solid_picture(16, 8, kGreen), true));
    ASSERT_TRUE(decoded) << decoded.error().text;
    ASSERT_EQ(decoded->width(), 16u);
    // JPEG is lossy, so the colours get a tolerance of 3. Alpha is not stored in the file and must
    // be exactly 255.
    const std::uint8_t* pixel = decoded->pixel(9, 5);
    EXPECT_NEAR(pixel[0], 20, 3);
    EXPECT_NEAR(pixel[1], 200, 3);
    EXPECT_NEAR(pixel[2], 40, 3);
    EXPECT_EQ(pixel[3], 255);

    // inverted CMYK: no cyan ink, full magenta and yellow, no black: red
    decoded = decode_jpeg(testing::cmyk_jpeg_file(8, 8, {255, 0, 0, 255}));
    ASSERT_TRUE(decoded) << decoded.error().text;
    // The pointer belonged to the earlier picture, so it has to be fetched again once decoded
    // holds a new one.
    pixel = decoded->pixel(3, 3);
    EXPECT_NEAR(pixel[0], 255, 3);
    EXPECT_NEAR(pixel[1], 0, 3);
    EXPECT_NEAR(pixel[2], 0, 3);
    EXPECT_EQ(pixel[3], 255);
}

TEST(PictureReaders, ResizingWhileDecodingAJpegMatchesResizingTheDecodedPicture) {
    // Neither side is a multiple of 8, so the last JPEG blocks are only partly used. The target
    // shrinks the width and enlarges the height, which covers both directions in one call.
    const std::string file = testing::jpeg_file(pattern(37, 23));
    auto whole = decode_jpeg(file);
    auto streamed = decode_jpeg_resized(file, 16, 40);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(streamed);
    // Equality is exact here: resizing row by row must give the same bytes as resizing the whole
    // picture, with no rounding of its own.
    EXPECT_EQ(*streamed, resize_lanczos3(*whole, 16, 40));
}

TEST(PictureReaders, RefuseOversizedPicturesFromTheirHeader) {
    struct Case {
        const char* what;
        PictureFormat format;
        std::string file;
    };
    // The cases separate two limits. 16385 by 1 breaks only the side limit of 16384, while 9000 by
    // 9000 keeps within it but has 81,000,000 pixels. The ICO entries give their own size as 0, so
    // the refusal must come from the header of the embedded image. A bitmap in an ICO states twice
    // its height to make room for the mask, hence 40000 for 20000 rows.
    const Case cases[] = {
        {"PNG too wide", PictureFormat::Png, png_announcing(16385, 1)},
        {"PNG too many pixels", PictureFormat::Png, png_announcing(16384, 16384)},
        {"JPEG too tall", PictureFormat::Jpeg, jpeg_announcing(10, 20000)},
        {"JPEG too many pixels", PictureFormat::Jpeg, jpeg_announcing(9000, 9000)},
        {"BMP too wide", PictureFormat::Bmp, bmp_announcing(16385, 1)},
        {"BMP too many pixels (top-down)", PictureFormat::Bmp, bmp_announcing(16384, -8193)},
        {"ICO bitmap too large", PictureFormat::Ico,
         testing::ico_file({{0, 0, 32, testing::info_header(20000, 40000, 32)}})},
        {"ICO PNG too large", PictureFormat::Ico, testing::ico_file({{0, 0, 32, png_announcing(100000, 100000)}})},
    };
    for (const Case& c : cases) {
        auto decoded = decode_picture(c.file, c.format);
        ASSERT_FALSE(decoded) << c.what;
        // The message is checked as well, because these files also lack usable pixel data and
        // could fail for that reason instead.
        EXPECT_NE(decoded.error().text.find("too large"), std::string::npos) << c.what << ": " << decoded.error().text;
    }
    // the largest allowed sizes pass the check
    EXPECT_TRUE(check_picture_size(16384, 4096));
    EXPECT_TRUE(check_picture_size(1, 16384));
}

TEST(PictureReaders, ReportBrokenFilesAsErrors) {
    std::string broken_png = testing::png_file(pattern(5, 3));
    // Four bytes of chunk type and two of zlib header are skipped, so the flipped bits fall in the
    // compressed data itself.
    broken_png[broken_png.find("IDAT") + 6] ^= 0x55;  // compressed data no longer matches its CRC
    const std::string jpeg = testing::jpeg_file(pattern(8, 8));
    struct Case {
        const char* what;
        PictureFormat format;
        std::string file;
    };
    // Each file is broken at a different stage. The ICO cut to 22 bytes keeps its 6-byte header
    // and one 16-byte entry, so the directory is readable but the image it points to is gone.
    const Case cases[] = {
        {"empty PNG", PictureFormat::Png, ""},
        {"PNG with a broken chunk", PictureFormat::Png, broken_png},
        {"PNG header only", PictureFormat::Png, png_announcing(4, 4)},
        {"JPEG cut inside its header", PictureFormat::Jpeg, jpeg.substr(0, 30)},
        {"JPEG that is text", PictureFormat::Jpeg, "\xFF\xD8 hello"},
        {"BMP without pixels", PictureFormat::Bmp, bmp_announcing(4, 4)},
        {"BMP of depth 7", PictureFormat::Bmp, "BM" + std::string(12, '\0') + testing::info_header(1, 1, 7)},
        {"BMP with a zero width", PictureFormat::Bmp, bmp_announcing(0, 4)},
        {"ICO without images", PictureFormat::Ico, std::string("\0\0\x01\0\0\0", 6)},
        {"ICO entry beyond the file", PictureFormat::Ico, testing::ico_file({{16, 16, 32, "x"}}).substr(0, 22)},
        {"PNG bytes read as BMP", PictureFormat::Bmp, testing::png_file(pattern(2, 2))},
    };
    for (const Case& c : cases) EXPECT_FALSE(decode_picture(c.file, c.format)) << c.what;
}

TEST(Lanczos3, KeepsSizeAndFlatColoursAndCentresTheKernel) {
    const RgbaCanvas source = pattern(7, 5, true);
    EXPECT_EQ(resize_lanczos3(source, 7, 5), source);

    const PackedColor flat = pack_color(17, 130, 251, 77);
    // Covers enlarging, shrinking and a single pixel. Exact equality includes edges and corners,
    // where the kernel reaches past the picture, so the weights there must not darken or fade a
    // flat colour.
    for (const auto& [width, height] : {std::pair{256u, 256u}, std::pair{3u, 2u}, std::pair{1u, 1u}}) {
        const RgbaCanvas resized = resize_lanczos3(solid_picture(13, 9, flat), width, height);
        EXPECT_EQ(resized, solid_picture(width, height, flat)) << width << "x" << height;
    }

    // Half black, half white, halved: the result is symmetric about the
    // centre, so the kernel sits on pixel centres, not half a pixel off.
    const RgbaCanvas halves = make_picture(512, 2, [](std::uint32_t x, std::uint32_t) {
        return x < 256 ? pack_color(0, 0, 0, 255) : pack_color(255, 255, 255, 255);
    });
    const RgbaCanvas half = resize_lanczos3(halves, 256, 1);
    for (std::uint32_t x = 0; x < 128; ++x) {
        const int left = half.pixel(x, 0)[0];
        const int right = half.pixel(255 - x, 0)[0];
        EXPECT_NEAR(left + right, 255, 1) << x;
    }
    // Well away from the seam the result must be pure. Halving widens the kernel to 6 source
    // pixels on each side, so output pixel 100, centred at 201, sees only sources below 256, and
    // pixel 155 only ones above.
    EXPECT_EQ(half.pixel(100, 0)[0], 0);
    EXPECT_EQ(half.pixel(155, 0)[0], 255);
}

// GoogleTest builds a new fixture object for each test, so files placed by one test are not shared
// with the next through home_.
class CustomPicture : public ::testing::Test {
protected:
    mirrovane::testing::TempHome home_;

    std::string place(const std::string& name, const std::string& bytes) {
        const fs::path path = home_.root() / "pictures" / name;
        mirrovane::testing::write_file(path, bytes);
        return path.string();
    }
    static IconStyleConfig style_using(std::optional<std::string> path) {
        IconStyleConfig style = default_icon_style();
        style.customIconImagePath = std::move(path);
        return style;
    }
    // Kind and name are fixed, so two canvases from here can differ only because of the style
    // passed in.
    static RgbaCanvas compose(const IconStyleConfig& style) {
        return compose_clone_icon(CloneKind::WebApp, "Slack", style);
    }
};

TEST_F(CustomPicture, IsStretchedOverTheWholeCanvasUnderRingAndBadge) {
    // At 3 to 1 the picture has another shape than the square canvas. Colour in all four corners
    // shows that it is stretched without regard to proportion, not fitted inside or rounded off.
    const RgbaCanvas halves =
        make_picture(300, 100, [](std::uint32_t x, std::uint32_t) { return x < 150 ? kRed : kBlue; });
    IconStyleConfig style = style_using(place("wide.png", testing::png_file(halves)));
    style.showRing = true;
    const RgbaCanvas canvas = compose(style);
    EXPECT_EQ(pixel_text(canvas, 0, 0), pixel_text(kRed));
    EXPECT_EQ(pixel_text(canvas, 0, 255), pixel_text(kRed));
    EXPECT_EQ(pixel_text(canvas, 255, 0), pixel_text(kBlue));
    EXPECT_EQ(pixel_text(canvas, 255, 255), pixel_text(kBlue));
    EXPECT_EQ(pixel_text(canvas, 11, 128), "3b82f6ff");  // the ring
    // Red and blue hold no green, so no mix of them is white and the box measures the label alone.
    // It is the box of a single glyph at scale 5.
    EXPECT_EQ(testing::box_text(testing::bounding_box(canvas, pack_color(255, 255, 255, 255))),
              testing::box_text({115, 187, 139, 221}));  // the label
    EXPECT_EQ(testing::box_text(testing::bounding_box(canvas, pack_color(0xF4, 0xF8, 0xFF, 255))),
              testing::box_text({}));  // no initials
}

TEST_F(CustomPicture, IsReadByTheDecoderItsExtensionNames) {
    const RgbaCanvas green = solid_picture(20, 10, kGreen);
    const std::string png = testing::png_file(green);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a.png", png},
        {"B.PNG", png},
        {"c.Jpeg", testing::jpeg_file(green)},
        {"d.bmp", testing::bmp_file_24(green)},
        {"e.ico", testing::ico_file({{20, 10, 32, testing::ico_dib_32(green)}})},
    };
    for (const Case& c : cases) {
        const RgbaCanvas canvas = compose(style_using(place(c.name, c.bytes)));
        // One tolerance serves all formats because the JPEG case is lossy. The pixel lies near the
        // corner, away from the text.
        const std::uint8_t* pixel = canvas.pixel(3, 3);
        EXPECT_NEAR(pixel[0], 20, 3) << c.name;
        EXPECT_NEAR(pixel[1], 200, 3) << c.name;
        EXPECT_NEAR(pixel[2], 40, 3) << c.name;
        EXPECT_EQ(pixel[3], 255) << c.name;
    }
}

TEST_F(CustomPicture, FallsBackToTheInitialsTileWhenUnusable) {
    // The tile composed with no path at all is the reference, and every unusable path must
    // reproduce it exactly.
    const RgbaCanvas tile = compose(style_using(std::nullopt));
    const std::string png = testing::png_file(solid_picture(20, 10, kGreen));
    // A directory with an accepted extension gets past the choice of format, so the failure has to
    // be caught when it is read.
    fs::create_directories(home_.root() / "pictures" / "folder.png");
    struct Case {
        const char* what;
        std::optional<std::string> path;
    };
    // Several cases share one valid PNG, so only the name can make them fail: the extension picks
    // the decoder and the content is not sniffed. The files are all written while this array is
    // built, before the first compose.
    const Case cases[] = {
        {"empty path", ""},
        {"missing file", (home_.root() / "pictures" / "missing.png").string()},
        {"folder", (home_.root() / "pictures" / "folder.png").string()},
        {"gif extension", place("p.gif", png)},
        {"no extension", place("picture", png)},
        {"PNG named as JPEG", place("p.jpg", png)},
        {"not a picture", place("notes.bmp", "just text")},
        {"huge announced PNG", place("huge.png", png_announcing(16384, 16385))},
        {"huge announced JPEG", place("huge.jpg", jpeg_announcing(20000, 20000))},
        {"huge announced BMP", place("huge.bmp", bmp_announcing(100000, 100000))},
    };
    for (const Case& c : cases) EXPECT_EQ(compose(style_using(c.path)), tile) << c.what;
}

}  // namespace
}  // namespace mirrovane::icon
