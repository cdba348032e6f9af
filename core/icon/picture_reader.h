#pragma once
// A picture file chosen by the user, decoded by the reader its extension names
// and resized to the size asked for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/icon/rgba_canvas.h"
#include "core/models/core_error.h"

namespace mirrovane::icon {

enum class PictureFormat { Png, Jpeg, Bmp, Ico };

// By extension, without regard to case: png and apng, jpg, jpeg and jfif, bmp,
// ico. The content is not sniffed; any other extension (or none) has no reader.
std::optional<PictureFormat> picture_format_for(const std::filesystem::path& path);

Result<RgbaCanvas> decode_picture(std::string_view bytes, PictureFormat format);

// Reads, decodes and resizes (Lanczos-3, the aspect ratio not kept).
Result<RgbaCanvas> read_picture_resized(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

}  // namespace mirrovane::icon
