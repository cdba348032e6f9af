#include "core/icon/lanczos_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mirrovane::icon {

namespace {

constexpr double kSupport = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

double lanczos3(double x) {
    if (std::abs(x) >= kSupport) return 0.0;
    return sinc(x) * sinc(x / kSupport);
}

// Four channels of one pixel, added and multiplied lane by lane: the same
// single-precision steps as four scalar sums, done in one instruction each.
typedef float Pixel4 __attribute__((vector_size(16)));

Pixel4 load(const float* values) {
    Pixel4 pixel;
    std::memcpy(&pixel, values, sizeof pixel);
    return pixel;
}

void store(float* values, Pixel4 pixel) { std::memcpy(values, &pixel, sizeof pixel); }

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

FilterTaps lanczos3_taps(std::uint32_t source_size, std::uint32_t target_size) {
    FilterTaps taps;
    if (source_size == 0 || target_size == 0) return taps;
    const double ratio = static_cast<double>(source_size) / target_size;
    const double widening = std::max(ratio, 1.0);
    const double support = kSupport * widening;
    taps.stride = static_cast<std::uint32_t>(std::min<double>(std::ceil(2 * support) + 2, source_size));
    taps.first.resize(target_size);
    taps.count.resize(target_size);
    taps.weights.assign(std::size_t{target_size} * taps.stride, 0.0f);
    std::vector<double> raw(taps.stride);
    for (std::uint32_t i = 0; i < target_size; ++i) {
        const double centre = (i + 0.5) * ratio;
        const auto begin = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support + 0.5)));
        auto end = static_cast<std::int64_t>(std::min<double>(source_size, std::floor(centre + support + 0.5)));
        end = std::min<std::int64_t>(end, begin + taps.stride);
        double sum = 0.0;
        std::size_t used = 0;
        for (std::int64_t j = begin; j < end; ++j, ++used) {
            raw[used] = lanczos3((static_cast<double>(j) + 0.5 - centre) / widening);
            sum += raw[used];
        }
        taps.first[i] = static_cast<std::uint32_t>(begin);
        taps.count[i] = static_cast<std::uint32_t>(used);
        float* weights = taps.weights.data() + std::size_t{i} * taps.stride;
        for (std::size_t k = 0; k < used; ++k) weights[k] = static_cast<float>(sum != 0.0 ? raw[k] / sum : 0.0);
    }
    return taps;
}

Lanczos3Resizer::Lanczos3Resizer(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t target_width,
                                 std::uint32_t target_height)
    : source_width_(source_width),
      source_height_(source_height),
      target_width_(target_width),
      target_height_(target_height),
      horizontal_(lanczos3_taps(source_width, target_width)),
      vertical_(lanczos3_taps(source_height, target_height)),
      source_row_(4 * std::size_t{source_width}),
      filtered_(4 * std::size_t{source_height} * target_width) {}

void Lanczos3Resizer::add_row(const std::uint8_t* rgba) {
    if (rows_added_ >= source_height_) return;
    for (std::size_t i = 0; i < source_row_.size(); ++i) source_row_[i] = rgba[i];
    float* out = filtered_.data() + 4 * std::size_t{rows_added_} * target_width_;
    for (std::uint32_t x = 0; x < target_width_; ++x, out += 4) {
        const float* weights = horizontal_.weights.data() + std::size_t{x} * horizontal_.stride;
        const float* in = source_row_.data() + 4 * std::size_t{horizontal_.first[x]};
        Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (std::uint32_t k = 0; k < horizontal_.count[x]; ++k, in += 4) sum += weights[k] * load(in);
        store(out, sum);
    }
    ++rows_added_;
}

RgbaCanvas Lanczos3Resizer::finish() const {
    RgbaCanvas canvas(target_width_, target_height_);
    if (source_width_ == 0 || source_height_ == 0) return canvas;
    const std::size_t row_floats = 4 * std::size_t{target_width_};
    std::vector<float> sum(row_floats);
    for (std::uint32_t y = 0; y < target_height_; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* weights = vertical_.weights.data() + std::size_t{y} * vertical_.stride;
        for (std::uint32_t k = 0; k < vertical_.count[y]; ++k) {
            const float weight = weights[k];
            const float* in = filtered_.data() + (std::size_t{vertical_.first[y]} + k) * row_floats;
            for (std::size_t i = 0; i < row_floats; ++i) sum[i] += weight * in[i];
        }
        std::uint8_t* out = canvas.pixel(0, y);
        for (std::size_t i = 0; i < row_floats; ++i) out[i] = to_byte(sum[i]);
    }
    return canvas;
}

RgbaCanvas resize_lanczos3(const RgbaCanvas& source, std::uint32_t width, std::uint32_t height) {
    Lanczos3Resizer resizer(source.width(), source.height(), width, height);
    for (std::uint32_t y = 0; y < source.height(); ++y) resizer.add_row(source.pixel(0, y));
    return resizer.finish();
}

}  // namespace mirrovane::icon
