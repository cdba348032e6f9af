/*
 * Keeps a picture as RGBA bytes with straight alpha, converts pixels to and from packed colours,
 * and composites a colour over a stored pixel.
 */
#include "core/icon/rgba_canvas.h"

#include <algorithm>

namespace mirrovane::icon {

namespace {

// Drops the fraction instead of rounding: 127.9 becomes 127.
std::uint8_t clamp_to_byte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

}  // namespace

void blend_pixel(std::uint8_t* pixel, PackedColor color) {
    const float source_alpha = static_cast<float>(alpha_of(color)) / 255.0f;
    const float target_alpha = static_cast<float>(pixel[3]) / 255.0f;
    const float alpha = (1.0f - source_alpha) * target_alpha + source_alpha;
    // Avoids dividing by zero when both alphas are 0; the pixel then stays as it was.
    if (alpha <= 0.001f) return;
    const std::uint8_t source[3] = {red_of(color), green_of(color), blue_of(color)};
    for (int channel = 0; channel < 3; ++channel) {
        // Dividing by the combined alpha undoes the weighting, because stored channels are not
        // premultiplied. An opaque source makes alpha 1 and simply replaces the pixel.
        const float blended = ((static_cast<float>(pixel[channel]) * target_alpha) * (1.0f - source_alpha) +
                               static_cast<float>(source[channel]) * source_alpha) /
                              alpha;
        pixel[channel] = clamp_to_byte(blended);
    }
    pixel[3] = clamp_to_byte(alpha * 255.0f);
}

// Starts as transparent black; the size_t factor keeps the byte count from wrapping at 32 bits.
RgbaCanvas::RgbaCanvas(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), bytes_(4 * std::size_t{width} * height, 0) {}

PackedColor RgbaCanvas::color_at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = pixel(x, y);
    return pack_color(p[0], p[1], p[2], p[3]);
}

void RgbaCanvas::set(std::uint32_t x, std::uint32_t y, PackedColor color) {
    std::uint8_t* p = pixel(x, y);
    p[0] = red_of(color);
    p[1] = green_of(color);
    p[2] = blue_of(color);
    p[3] = alpha_of(color);
}

}  // namespace mirrovane::icon
