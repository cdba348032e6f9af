// PNG through libpng's simplified interface: it keeps libpng's error jumps
// inside libpng and reports failure as a return value with a message, so no
// jump ever crosses our frames.

#include <png.h>

#include <cstring>

#include "core/icon/picture_codecs.h"
#include "core/platform/lazy_library.h"

namespace mirrovane::icon {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

CoreError png_failure(const png_image& image, const char* what) {
    std::string text = what;
    if (image.message[0] != '\0') text += std::string(": ") + image.message;
    return CoreError::operation_failed(std::move(text));
}

// libpng is loaded on first use; without it a picture is one that cannot be
// read or written.
Result<void> require_libpng() {
    if (auto failure = platform::lazy_library_failure(platform::LazyLibrary::Png))
        return unexpected(CoreError::operation_failed(std::move(*failure)));
    return {};
}

// Releases libpng's state however the decode ends.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

Result<RgbaCanvas> decode_png(std::string_view bytes) {
    if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
        return unexpected(CoreError::operation_failed("not a PNG file"));
    TRY(require_libpng());
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return unexpected(png_failure(png.image, "unreadable PNG header"));
    TRY(check_picture_size(png.image.width, png.image.height));
    // Without gAMA or sRGB, 16-bit samples are taken as sRGB like 8-bit ones
    // (how pictures are usually meant), not as linear light.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png.image.format = PNG_FORMAT_RGBA;
    RgbaCanvas canvas(png.image.width, png.image.height);
    const auto stride = static_cast<png_int_32>(4 * png.image.width);
    if (!png_image_finish_read(&png.image, nullptr, canvas.data(), stride, nullptr))
        return unexpected(png_failure(png.image, "undecodable PNG data"));
    return canvas;
}

Result<std::string> encode_png(const RgbaCanvas& canvas) {
    TRY(require_libpng());
    PngImage png;
    png.image.width = canvas.width();
    png.image.height = canvas.height();
    png.image.format = PNG_FORMAT_RGBA;
    const auto stride = static_cast<png_int_32>(4 * canvas.width());
    // The worst-case size up front (a little above the raw pixels) spares a
    // second compression pass just to learn the size.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
    std::string encoded(size, '\0');
    if (!png_image_write_to_memory(&png.image, encoded.data(), &size, 0, canvas.data(), stride, nullptr))
        return unexpected(png_failure(png.image, "PNG encoding failed"));
    encoded.resize(size);
    return encoded;
}

}  // namespace mirrovane::icon
