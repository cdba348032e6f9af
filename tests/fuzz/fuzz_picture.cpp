// Feeds arbitrary bytes to every picture reader, and resizes what decodes, as
// a custom icon picture would be. A reader must return an error for anything
// it cannot read: never crash, hang, abort or read out of bounds.

#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using mirrovane::icon::PictureFormat;

// Resizing is linear in the picture's size; only small ones are resized so a
// run stays quick.
constexpr std::size_t kResizedPixelLimit = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = mirrovane::fuzzing::input_text(data, size);
    for (const PictureFormat format :
         {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Bmp, PictureFormat::Ico}) {
        auto picture = mirrovane::icon::decode_picture(bytes, format);
        if (!picture || picture->pixel_count() > kResizedPixelLimit) continue;
        const auto resized = mirrovane::icon::resize_lanczos3(*picture, 7, 5);
        mirrovane::fuzzing::check(resized.width() == 7 && resized.height() == 5);
    }
    return 0;
}
