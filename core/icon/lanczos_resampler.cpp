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

// Bytes to floats in blocks of a fixed size, a loop shape that compilers turn
// into vector instructions at every optimisation level we build with.
void bytes_to_floats(const std::uint8_t* __restrict bytes, float* __restrict floats, std::size_t count) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
        for (std::size_t j = 0; j < kBlock; ++j) floats[i + j] = bytes[i + j];
    for (; i < count; ++i) floats[i] = bytes[i];
}

// One output pixel of the horizontal pass: its taps summed in order.
struct TapRun {
    const float* source;   // the first source pixel's four floats
    const float* weights;  // one weight per tap, repeated in four lanes
    std::uint32_t count;
};

// Sums four outputs in parallel. Each output keeps its own sum and adds its
// taps in the same order as alone, so the results are the same; the four
// independent chains only let the processor overlap them.
void sum_four(const TapRun (&runs)[4], float* out) {
    // Written out lane by lane so the four sums stay in registers even where
    // the compiler does not unroll small loops.
    Pixel4 sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
    const float *source0 = runs[0].source, *source1 = runs[1].source, *source2 = runs[2].source,
                *source3 = runs[3].source;
    const float *weights0 = runs[0].weights, *weights1 = runs[1].weights, *weights2 = runs[2].weights,
                *weights3 = runs[3].weights;
    const std::uint32_t common = std::min({runs[0].count, runs[1].count, runs[2].count, runs[3].count});
    for (std::size_t k = 0; k < 4 * std::size_t{common}; k += 4) {
        sum0 += load(weights0 + k) * load(source0 + k);
        sum1 += load(weights1 + k) * load(source1 + k);
        sum2 += load(weights2 + k) * load(source2 + k);
        sum3 += load(weights3 + k) * load(source3 + k);
    }
    Pixel4 sums[4] = {sum0, sum1, sum2, sum3};
    for (int lane = 0; lane < 4; ++lane) {
        for (std::uint32_t k = common; k < runs[lane].count; ++k)
            sums[lane] += load(runs[lane].weights + std::size_t{4} * k) * load(runs[lane].source + std::size_t{4} * k);
        store(out + std::size_t{4} * static_cast<std::size_t>(lane), sums[lane]);
    }
}

void sum_one(const TapRun& run, float* out) {
    Pixel4 sum = {};
    for (std::uint32_t k = 0; k < run.count; ++k)
        sum += load(run.weights + std::size_t{4} * k) * load(run.source + std::size_t{4} * k);
    store(out, sum);
}

std::uint8_t to_byte(float value) {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative, and the pixel tests pin this rounding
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
    : source_width_(source_width), source_height_(source_height), target_width_(target_width),
      target_height_(target_height), horizontal_(lanczos3_taps(source_width, target_width)),
      vertical_(lanczos3_taps(source_height, target_height)), horizontal_lanes_(4 * horizontal_.weights.size()),
      source_row_(4 * std::size_t{source_width}), filtered_(4 * std::size_t{source_height} * target_width) {
    for (std::size_t i = 0; i < horizontal_.weights.size(); ++i)
        for (std::size_t lane = 0; lane < 4; ++lane) horizontal_lanes_[4 * i + lane] = horizontal_.weights[i];
}

void Lanczos3Resizer::add_row(const std::uint8_t* rgba) {
    if (rows_added_ >= source_height_) return;
    bytes_to_floats(rgba, source_row_.data(), source_row_.size());
    float* out = filtered_.data() + 4 * std::size_t{rows_added_} * target_width_;
    const auto run_of = [this](std::uint32_t x) {
        return TapRun{source_row_.data() + 4 * std::size_t{horizontal_.first[x]},
                      horizontal_lanes_.data() + 4 * std::size_t{x} * horizontal_.stride, horizontal_.count[x]};
    };
    std::uint32_t x = 0;
    for (; x + 4 <= target_width_; x += 4) {
        const TapRun runs[4] = {run_of(x), run_of(x + 1), run_of(x + 2), run_of(x + 3)};
        sum_four(runs, out + 4 * std::size_t{x});
    }
    for (; x < target_width_; ++x) sum_one(run_of(x), out + 4 * std::size_t{x});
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
            for (std::size_t i = 0; i < row_floats; i += 4)
                store(sum.data() + i, load(sum.data() + i) + weight * load(in + i));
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
