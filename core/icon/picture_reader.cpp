/*
 * Turns a path into a resized canvas. The lower-cased extension picks a format from a table, the
 * file is read whole, and the format selects the decoder. JPEG is resized while it is decoded; the
 * other formats are decoded in full and then resized. A failed step returns its error before the
 * next one runs.
 */
#include "core/icon/picture_reader.h"

#include <array>
#include <string>

#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"
#include "core/platform/files.h"
#include "core/text/unicode.h"

namespace mirrovane::icon {

namespace {

struct ExtensionFormat {
    std::string_view extension;
    PictureFormat format;
};

constexpr std::array<ExtensionFormat, 7> kExtensionFormats = {{
    {".png", PictureFormat::Png},
    {".apng", PictureFormat::Png},
    {".jpg", PictureFormat::Jpeg},
    {".jpeg", PictureFormat::Jpeg},
    {".jfif", PictureFormat::Jpeg},
    {".bmp", PictureFormat::Bmp},
    {".ico", PictureFormat::Ico},
}};

}  // namespace

std::optional<PictureFormat> picture_format_for(const std::filesystem::path& path) {
    // The extension keeps its dot, as the table entries do, and is only the last suffix: "a.b.PNG"
    // gives ".png". A file named just ".png" has no extension, so it matches no row.
    const std::string extension = text::ascii_lower(path.extension().native());
    for (const ExtensionFormat& row : kExtensionFormats)
        if (row.extension == extension) return row.format;
    return std::nullopt;
}

Result<RgbaCanvas> decode_picture(std::string_view bytes, PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return decode_png(bytes);
        case PictureFormat::Jpeg: return decode_jpeg(bytes);
        case PictureFormat::Bmp: return decode_bmp(bytes);
        case PictureFormat::Ico: return decode_ico(bytes);
    }
    // Reached only when `format` holds a value outside the enumerators, since each case returns.
    return unexpected(CoreError::operation_failed("unknown picture format"));
}

Result<RgbaCanvas> read_picture_resized(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    const auto format = picture_format_for(path);
    // Settled before the file is opened, so an unsupported name costs no read.
    if (!format) return unexpected(CoreError::operation_failed("no reader for " + path.filename().native()));
    auto bytes = platform::read_whole_file(path);
    if (!bytes) return unexpected(CoreError(std::move(bytes).error()));
    // A large JPEG is the common case; resizing it as it is decoded spares
    // holding the full-size picture.
    if (*format == PictureFormat::Jpeg) return decode_jpeg_resized(*bytes, width, height);
    TRY_ASSIGN(const RgbaCanvas picture, decode_picture(*bytes, *format));
    return resize_lanczos3(picture, width, height);
}

}  // namespace mirrovane::icon
