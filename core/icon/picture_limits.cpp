/*
 * Refuses a picture by its width and height alone, with separate messages for empty and oversized
 * ones.
 */
#include <string>

#include "core/icon/picture_codecs.h"

namespace mirrovane::icon {

Result<void> check_picture_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return unexpected(CoreError::operation_failed("picture has no pixels"));
    // The side checks run first, so the product cannot overflow; 16384 by 4096 is exactly the
    // pixel cap and passes.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        return unexpected(CoreError::operation_failed("picture of " + std::to_string(width) + " by " +
                                                      std::to_string(height) + " pixels is too large"));
    return {};
}

}  // namespace mirrovane::icon
