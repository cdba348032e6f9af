#pragma once
// Helpers for the icon tests: pixel texts for readable failures, the box an
// exact colour covers, and small picture files of every format the readers
// take, built byte by byte (BMP, ICO) or with the real encoders (PNG, JPEG).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/icon/rgba_canvas.h"

namespace mirrovane::icon::testing {

// "rrggbbaa"
std::string pixel_text(PackedColor color);
std::string pixel_text(const RgbaCanvas& canvas, std::uint32_t x, std::uint32_t y);

// Inclusive bounds of the pixels that hold exactly `color`; all -1 when none.
struct Box {
    std::int64_t left = -1, top = -1, right = -1, bottom = -1;
    friend bool operator==(const Box&, const Box&) = default;
};
Box bounding_box(const RgbaCanvas& canvas, PackedColor color);
std::string box_text(const Box& box);

// '#' for pixels with non-zero alpha, '.' for transparent ones.
std::vector<std::string> ink_rows(const RgbaCanvas& canvas, std::uint32_t left, std::uint32_t top, std::uint32_t width,
                                  std::uint32_t height);

RgbaCanvas make_picture(std::uint32_t width, std::uint32_t height,
                        const std::function<PackedColor(std::uint32_t, std::uint32_t)>& color_at);
RgbaCanvas solid_picture(std::uint32_t width, std::uint32_t height, PackedColor color);

std::string png_file(const RgbaCanvas& picture);
std::string jpeg_file(const RgbaCanvas& picture, bool progressive = false, int quality = 95);
// A CMYK JPEG of one colour, its four bytes stored as given (with the Adobe
// marker libjpeg writes for CMYK, so readers take them as inverted inks).
std::string cmyk_jpeg_file(std::uint32_t width, std::uint32_t height, const std::array<std::uint8_t, 4>& stored);
// 24-bit bottom-up BMP with a plain info header.
std::string bmp_file_24(const RgbaCanvas& picture);
// 8-bit palette BMP; `indices` holds one byte per pixel, rows top to bottom.
std::string bmp_file_8(std::uint32_t width, std::uint32_t height, const std::vector<PackedColor>& palette,
                       const std::vector<std::uint8_t>& indices, bool top_down = false);
// 32-bit BMP with a V5 header whose masks include alpha.
std::string bmp_file_32_alpha(const RgbaCanvas& picture);
// The raw bytes of an info header (40 bytes) claiming this size and depth.
std::string info_header(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression = 0,
                        std::uint32_t colors_used = 0);

// ICO files with one entry per image given.
struct IcoImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bit_count = 32;
    std::string data;  // PNG data or a bitmap entry
};
std::string ico_file(const std::vector<IcoImage>& images);
// A bitmap entry: 32-bit BGRA rows (alpha kept) and an all-clear AND mask.
std::string ico_dib_32(const RgbaCanvas& picture);
// A bitmap entry: 24-bit rows and an AND mask with `transparent` pixels set.
std::string ico_dib_24(const RgbaCanvas& picture, const std::function<bool(std::uint32_t, std::uint32_t)>& transparent);

void append_u16(std::string& out, std::uint16_t value);
void append_u32(std::string& out, std::uint32_t value);
void append_u32_big(std::string& out, std::uint32_t value);

}  // namespace mirrovane::icon::testing
