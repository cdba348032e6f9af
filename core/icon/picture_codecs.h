#pragma once
// The picture readers (PNG, JPEG, BMP, ICO) and writers (PNG, ICO). Readers
// take the whole file's bytes and give 8-bit RGBA with straight alpha; a
// picture larger than the caps below is refused from its header, before any
// pixel is decoded or memory for it is taken.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/icon/rgba_canvas.h"
#include "core/models/core_error.h"

namespace mirrovane::icon {

inline constexpr std::uint64_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

// Nothing when a picture of this size may be decoded, the refusal otherwise.
Result<void> check_picture_size(std::uint64_t width, std::uint64_t height);

Result<RgbaCanvas> decode_png(std::string_view bytes);
Result<RgbaCanvas> decode_jpeg(std::string_view bytes);
// The same picture resized with Lanczos-3 as its rows are decoded, without
// holding the full-size picture: the pixels equal resize_lanczos3(decode_jpeg()).
Result<RgbaCanvas> decode_jpeg_resized(std::string_view bytes, std::uint32_t width, std::uint32_t height);
Result<RgbaCanvas> decode_bmp(std::string_view bytes);
// Decodes the largest image of the file (the deepest among equals), stored as
// PNG data or as a bitmap with its transparency mask.
Result<RgbaCanvas> decode_ico(std::string_view bytes);

// An RGBA PNG, 8 bits per channel.
Result<std::string> encode_png(const RgbaCanvas& canvas);
// An ICO file holding exactly one image, given as PNG data of that size.
std::string encode_ico(std::string_view png_data, std::uint32_t width, std::uint32_t height);

}  // namespace mirrovane::icon
