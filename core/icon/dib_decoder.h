#pragma once
// The device-independent bitmap that BMP files and bitmap entries of ICO files
// share: an info header, optional colour masks and palette, then pixel rows.
// Internal to the picture readers.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/icon/rgba_canvas.h"
#include "core/models/core_error.h"

namespace mirrovane::icon::detail {

inline std::uint16_t read_u16(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

inline std::uint32_t read_u32(std::string_view bytes, std::size_t offset) {
    return std::uint32_t{read_u16(bytes, offset)} | std::uint32_t{read_u16(bytes, offset + 2)} << 16;
}

struct DibInput {
    // From the info header to the end of the file.
    std::string_view bytes;
    // Where the pixel rows start, counted from the info header; nothing means
    // right after the header, its masks and its palette.
    std::optional<std::uint64_t> pixel_offset;
    // An ICO entry: the header's height counts the picture and its AND mask,
    // a one-bit transparency mask that follows the pixel rows.
    bool icon_entry = false;
};

Result<RgbaCanvas> decode_dib(const DibInput& input);

}  // namespace mirrovane::icon::detail
