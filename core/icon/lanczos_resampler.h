#pragma once
// Lanczos-3 resizing (windowed sinc, support 3), applied separably: each row is
// filtered horizontally as it arrives, then the filtered rows vertically. Weights
// are computed once per output column and row and normalised to sum to 1; when
// shrinking, the kernel is widened by the scale factor. Channels are filtered
// independently, results rounded to the nearest byte.

#include <cstdint>
#include <vector>

#include "core/icon/rgba_canvas.h"

namespace mirrovane::icon {

// The taps of a one-dimensional Lanczos-3 filter between two sizes.
struct FilterTaps {
    std::vector<std::uint32_t> first;  // first source index of each output index
    std::vector<std::uint32_t> count;  // number of taps of each output index
    std::vector<float> weights;        // `stride` weights per output index
    std::uint32_t stride = 0;
};

FilterTaps lanczos3_taps(std::uint32_t source_size, std::uint32_t target_size);

// Resizes by feeding source rows one at a time, so a decoder can hand over
// rows as it produces them without keeping the whole source picture.
class Lanczos3Resizer {
public:
    Lanczos3Resizer(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t target_width,
                    std::uint32_t target_height);

    // The next source row, top to bottom: source_width RGBA pixels.
    void add_row(const std::uint8_t* rgba);
    // The resized picture, once every source row has been added.
    RgbaCanvas finish() const;

private:
    std::uint32_t source_width_;
    std::uint32_t source_height_;
    std::uint32_t target_width_;
    std::uint32_t target_height_;
    FilterTaps horizontal_;
    FilterTaps vertical_;
    std::vector<float> horizontal_lanes_;  // each horizontal weight four times, one per channel
    std::uint32_t rows_added_ = 0;
    std::vector<float> source_row_;  // one source row as floats
    std::vector<float> filtered_;    // source_height rows of target_width RGBA floats
};

RgbaCanvas resize_lanczos3(const RgbaCanvas& source, std::uint32_t width, std::uint32_t height);

}  // namespace mirrovane::icon
