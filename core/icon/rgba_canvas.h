#pragma once
// The in-memory picture every icon is drawn on, and the one blend all drawing
// uses. The blend is pinned to single-precision steps in a fixed order so that
// the same style always gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirrovane::icon {

// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31: stored little-endian
// the word has the byte order of a pixel.
using PackedColor = std::uint32_t;

constexpr PackedColor pack_color(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    return PackedColor{red} | (PackedColor{green} << 8) | (PackedColor{blue} << 16) | (PackedColor{alpha} << 24);
}
constexpr std::uint8_t red_of(PackedColor color) { return static_cast<std::uint8_t>(color); }
constexpr std::uint8_t green_of(PackedColor color) { return static_cast<std::uint8_t>(color >> 8); }
constexpr std::uint8_t blue_of(PackedColor color) { return static_cast<std::uint8_t>(color >> 16); }
constexpr std::uint8_t alpha_of(PackedColor color) { return static_cast<std::uint8_t>(color >> 24); }

// The same colour at another alpha.
constexpr PackedColor with_alpha(PackedColor color, std::uint8_t alpha) {
    return (color & 0x00FFFFFFu) | (PackedColor{alpha} << 24);
}

// Source-over with straight alpha, in single precision.
void blend_pixel(std::uint8_t* pixel, PackedColor color);

// 8-bit RGBA, straight alpha, rows top to bottom without padding.
class RgbaCanvas {
public:
    RgbaCanvas() = default;
    // Every pixel starts as transparent black.
    RgbaCanvas(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::size_t pixel_count() const { return std::size_t{width_} * height_; }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return bytes_.data() + offset(x, y); }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const { return bytes_.data() + offset(x, y); }

    PackedColor color_at(std::uint32_t x, std::uint32_t y) const;
    void set(std::uint32_t x, std::uint32_t y, PackedColor color);
    void blend(std::uint32_t x, std::uint32_t y, PackedColor color) { blend_pixel(pixel(x, y), color); }

    friend bool operator==(const RgbaCanvas&, const RgbaCanvas&) = default;

private:
    std::size_t offset(std::uint32_t x, std::uint32_t y) const { return 4 * (std::size_t{y} * width_ + x); }

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace mirrovane::icon
