#include "tests/icon/icon_test_support.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>

#include <jpeglib.h>

#include "core/icon/picture_codecs.h"

namespace mirrovane::icon::testing {

std::string pixel_text(PackedColor color) {
    // Eight hex digits and the closing NUL; opaque white gives "ffffffff".
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", red_of(color), green_of(color), blue_of(color),
                  alpha_of(color));
    return text;
}

std::string pixel_text(const RgbaCanvas& canvas, std::uint32_t x, std::uint32_t y) {
    return pixel_text(canvas.color_at(x, y));
}

// Both corners are inclusive and the match is exact on all four channels, so blended edge pixels
// don't count. Without a match the default Box comes back, which tests compare with box_text({}).
Box bounding_box(const RgbaCanvas& canvas, PackedColor color) {
    Box box;
    for (std::uint32_t y = 0; y < canvas.height(); ++y)
        for (std::uint32_t x = 0; x < canvas.width(); ++x) {
            if (canvas.color_at(x, y) != color) continue;
            // A negative left edge means nothing has matched yet, so the first hit sets all four
            // edges; taking minima against the unset value would keep it negative.
            if (box.left < 0) {
                box = Box{x, y, x, y};
                continue;
            }
            box.left = std::min<std::int64_t>(box.left, x);
            box.right = std::max<std::int64_t>(box.right, x);
            box.top = std::min<std::int64_t>(box.top, y);
            box.bottom = std::max<std::int64_t>(box.bottom, y);
        }
    return box;
}

std::string box_text(const Box& box) {
    return "(" + std::to_string(box.left) + "," + std::to_string(box.top) + ")-(" + std::to_string(box.right) + "," +
           std::to_string(box.bottom) + ")";
}

// Draws a region as text, one string per row, where any alpha above zero counts as ink whatever
// the colour. The region is not clipped here, so it has to lie inside the canvas.
std::vector<std::string> ink_rows(const RgbaCanvas& canvas, std::uint32_t left, std::uint32_t top, std::uint32_t width,
                                  std::uint32_t height) {
    std::vector<std::string> rows;
    for (std::uint32_t y = top; y < top + height; ++y) {
        std::string row;
        for (std::uint32_t x = left; x < left + width; ++x) row += canvas.pixel(x, y)[3] != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

RgbaCanvas make_picture(std::uint32_t width, std::uint32_t height,
                        const std::function<PackedColor(std::uint32_t, std::uint32_t)>& color_at) {
    RgbaCanvas picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) picture.set(x, y, color_at(x, y));
    return picture;
}

RgbaCanvas solid_picture(std::uint32_t width, std::uint32_t height, PackedColor color) {
    return make_picture(width, height, [color](std::uint32_t, std::uint32_t) { return color; });
}

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12.
void append_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void append_u32(std::string& out, std::uint32_t value) {
    append_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    append_u16(out, static_cast<std::uint16_t>(value >> 16));
}

void append_u32_big(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string png_file(const RgbaCanvas& picture) {
    auto encoded = encode_png(picture);
    // Throwing ends the test at the broken fixture instead of handing a decoder an empty file.
    if (!encoded) throw std::runtime_error("PNG fixture could not be encoded");
    return *encoded;
}

namespace {

// A JPEG of `width` by `height` whose rows `row_at` gives, each pixel four
// bytes in `color_space`.
std::string compress_jpeg(std::uint32_t width, std::uint32_t height, J_COLOR_SPACE color_space, int quality,
                          bool progressive, const std::function<const std::uint8_t*(std::uint32_t)>& row_at) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler exits the process on a fatal libjpeg error, so no failure has to be
    // passed back from here.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate the output and replace it as it grows;
    // the caller then owns it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = color_space;
    // The defaults depend on the input colour space, so that is set first; quality and progression
    // adjust these defaults and must come after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The library takes a non-const row pointer but only reads the samples. Writing the row
        // advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<std::uint8_t*>(row_at(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last bytes and settles buffer and size, so neither may be read
    // earlier.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(buffer), size);
    // Destroying the compressor does not release the memory destination's buffer, so it is freed
    // here, after the copy.
    std::free(buffer);
    return file;
}

}  // namespace

// JCS_EXT_RGBA takes the canvas's four-byte pixels as they are and ignores the alpha, which a JPEG
// cannot hold. Each row is passed as a pointer to its first pixel.
std::string jpeg_file(const RgbaCanvas& picture, bool progressive, int quality) {
    return compress_jpeg(picture.width(), picture.height(), JCS_EXT_RGBA, quality, progressive,
                         [&picture](std::uint32_t y) { return picture.pixel(0, y); });
}

// Makes a one-colour picture by serving the same row for every scanline. CMYK input is stored
// without colour conversion, so `stored` holds the file's own sample values, apart from
// compression loss.
std::string cmyk_jpeg_file(std::uint32_t width, std::uint32_t height, const std::array<std::uint8_t, 4>& stored) {
    std::vector<std::uint8_t> row;
    for (std::uint32_t x = 0; x < width; ++x) row.insert(row.end(), stored.begin(), stored.end());
    return compress_jpeg(width, height, JCS_CMYK, 95, false, [&row](std::uint32_t) { return row.data(); });
}

// The fields add up to the 40 bytes declared first. A negative height keeps its two's-complement
// bits through the cast: -2 is written as FE FF FF FF, which marks rows stored top first.
std::string info_header(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression,
                        std::uint32_t colors_used) {
    std::string header;
    append_u32(header, 40);
    append_u32(header, static_cast<std::uint32_t>(width));
    append_u32(header, static_cast<std::uint32_t>(height));
    append_u16(header, 1);
    append_u16(header, bit_count);
    append_u32(header, compression);
    append_u32(header, 0);  // image size
    append_u32(header, 2835);
    append_u32(header, 2835);
    append_u32(header, colors_used);
    append_u32(header, 0);
    return header;
}

namespace {

// The offset is given relative to the DIB, and the 14 bytes of the file header are added here:
// pixels right after a 40-byte info header start at 54.
std::string bmp_wrap(const std::string& dib, std::uint32_t pixel_offset_in_dib) {
    std::string file = "BM";
    append_u32(file, static_cast<std::uint32_t>(14 + dib.size()));
    append_u32(file, 0);
    append_u32(file, 14 + pixel_offset_in_dib);
    return file + dib;
}

// Rows end on a four-byte boundary. Only the row's own length counts, not that of `out`: three
// 24-bit pixels take 9 bytes and get 3 zeros.
void pad_row(std::string& out, std::size_t row_bytes) {
    while (row_bytes++ % 4 != 0) out.push_back('\0');
}

std::string rows_24(const RgbaCanvas& picture) {
    std::string rows;
    for (std::uint32_t stored = 0; stored < picture.height(); ++stored) {
        // BMP rows with a positive height run from the bottom up, so the last picture row is
        // stored first.
        const std::uint32_t y = picture.height() - 1 - stored;
        for (std::uint32_t x = 0; x < picture.width(); ++x) {
            const std::uint8_t* p = picture.pixel(x, y);
            rows.push_back(static_cast<char>(p[2]));
            rows.push_back(static_cast<char>(p[1]));
            rows.push_back(static_cast<char>(p[0]));
        }
        pad_row(rows, 3 * std::size_t{picture.width()});
    }
    return rows;
}

std::string rows_32(const RgbaCanvas& picture) {
    std::string rows;
    for (std::uint32_t stored = 0; stored < picture.height(); ++stored) {
        const std::uint32_t y = picture.height() - 1 - stored;
        for (std::uint32_t x = 0; x < picture.width(); ++x) {
            const std::uint8_t* p = picture.pixel(x, y);
            // Blue, green, red, alpha. Four-byte pixels always fill whole 32-bit units, so these
            // rows need no padding.
            for (int channel : {2, 1, 0, 3}) rows.push_back(static_cast<char>(p[channel]));
        }
    }
    return rows;
}

std::string and_mask(std::uint32_t width, std::uint32_t height,
                     const std::function<bool(std::uint32_t, std::uint32_t)>& transparent) {
    std::string mask;
    const std::size_t stride = std::size_t{(width + 31) / 32} * 4;
    for (std::uint32_t stored = 0; stored < height; ++stored) {
        const std::uint32_t y = height - 1 - stored;
        std::string row(stride, '\0');
        for (std::uint32_t x = 0; x < width; ++x)
            if (transparent(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        mask += row;
    }
    return mask;
}

}  // namespace

std::string bmp_file_24(const RgbaCanvas& picture) {
    const std::string header =
        info_header(static_cast<std::int32_t>(picture.width()), static_cast<std::int32_t>(picture.height()), 24);
    return bmp_wrap(header + rows_24(picture), 40);
}

// `indices` lists the picture from its top row down in both storage orders, and must hold width *
// height entries; `top_down` changes only the sign of the height and the order in which rows are
// written.
std::string bmp_file_8(std::uint32_t width, std::uint32_t height, const std::vector<PackedColor>& palette,
                       const std::vector<std::uint8_t>& indices, bool top_down) {
    std::string dib = info_header(static_cast<std::int32_t>(width),
                                  top_down ? -static_cast<std::int32_t>(height) : static_cast<std::int32_t>(height), 8,
                                  0, static_cast<std::uint32_t>(palette.size()));
    for (const PackedColor color : palette) {
        dib.push_back(static_cast<char>(blue_of(color)));
        dib.push_back(static_cast<char>(green_of(color)));
        dib.push_back(static_cast<char>(red_of(color)));
        dib.push_back('\0');
    }
    // Taken before any row is added, so it covers header and palette: 48 with two colours.
    const auto pixel_offset = static_cast<std::uint32_t>(dib.size());
    for (std::uint32_t stored = 0; stored < height; ++stored) {
        const std::uint32_t y = top_down ? stored : height - 1 - stored;
        for (std::uint32_t x = 0; x < width; ++x) dib.push_back(static_cast<char>(indices[y * width + x]));
        pad_row(dib, width);
    }
    return bmp_wrap(dib, pixel_offset);
}

std::string bmp_file_32_alpha(const RgbaCanvas& picture) {
    std::string dib;
    append_u32(dib, 124);
    append_u32(dib, picture.width());
    append_u32(dib, picture.height());
    append_u16(dib, 1);
    append_u16(dib, 32);
    append_u32(dib, 3);  // bit fields
    for (int i = 0; i < 5; ++i) append_u32(dib, 0);
    // The red, green, blue and alpha masks, read as little-endian values, match the byte order
    // rows_32 writes.
    for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) append_u32(dib, mask);
    // The fields so far take 56 bytes; zeros fill the header up to its declared 124.
    dib.resize(124, '\0');
    return bmp_wrap(dib + rows_32(picture), 124);
}

std::string ico_file(const std::vector<IcoImage>& images) {
    std::string file;
    append_u16(file, 0);
    append_u16(file, 1);
    append_u16(file, static_cast<std::uint16_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte directory entry per image. Two
    // images of 100 and 50 bytes start at 38 and 138, so the data must follow in directory order.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IcoImage& image : images) {
        // The size field is a single byte, in which 0 stands for 256.
        file.push_back(static_cast<char>(image.width >= 256 ? 0 : image.width));
        file.push_back(static_cast<char>(image.height >= 256 ? 0 : image.height));
        file.push_back('\0');
        file.push_back('\0');
        append_u16(file, 1);
        append_u16(file, image.bit_count);
        append_u32(file, static_cast<std::uint32_t>(image.data.size()));
        append_u32(file, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const IcoImage& image : images) file += image.data;
    return file;
}

// The header declares twice the height because it counts the colour rows and the mask rows: 32 for
// a 16-pixel icon. The mask is left clear, so transparency comes from the alpha channel alone.
std::string ico_dib_32(const RgbaCanvas& picture) {
    return info_header(static_cast<std::int32_t>(picture.width()), static_cast<std::int32_t>(2 * picture.height()),
                       32) +
           rows_32(picture) +
           and_mask(picture.width(), picture.height(), [](std::uint32_t, std::uint32_t) { return false; });
}

// The canvas's alpha is dropped by the 24-bit rows; `transparent`, asked in picture coordinates
// with row 0 at the top, alone decides which pixels the mask hides.
std::string ico_dib_24(const RgbaCanvas& picture,
                       const std::function<bool(std::uint32_t, std::uint32_t)>& transparent) {
    return info_header(static_cast<std::int32_t>(picture.width()), static_cast<std::int32_t>(2 * picture.height()),
                       24) +
           rows_24(picture) + and_mask(picture.width(), picture.height(), transparent);
}

}  // namespace mirrovane::icon::testing
