#include "core/icon/dib_decoder.h"
#include "core/icon/picture_codecs.h"

namespace mirrovane::icon {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

}  // namespace

Result<RgbaCanvas> decode_bmp(std::string_view bytes) {
    if (bytes.size() < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return unexpected(CoreError::operation_failed("not a BMP file"));
    // The pixel offset counts from the start of the file; a writer that left
    // it at zero means "right after the palette".
    const std::uint32_t pixel_offset = detail::read_u32(bytes, 10);
    detail::DibInput input;
    input.bytes = bytes.substr(kFileHeaderSize);
    if (pixel_offset >= kFileHeaderSize) input.pixel_offset = pixel_offset - kFileHeaderSize;
    return detail::decode_dib(input);
}

}  // namespace mirrovane::icon
