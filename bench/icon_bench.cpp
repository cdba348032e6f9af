// The icon renderer's costly steps: the default initials tile, an icon from a
// 4000 by 3000 JPEG (decode, Lanczos-3 to 256 by 256, badge, PNG and ICO), and
// the resize alone. Two process modes serve bench/compare-icon.sh:
//   bench_icon --write-sample-jpeg PATH     writes the 4000 by 3000 sample
//   bench_icon --render-icon PICTURE FOLDER renders PICTURE's icon into FOLDER

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "core/icon/clone_icon.h"
#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"
#include "tests/icon/icon_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace mirrovane;
using namespace mirrovane::icon;

// At 4000 by 3000 the sample has 12 million pixels. The benchmark names below repeat these
// dimensions as text.
constexpr std::uint32_t kSampleWidth = 4000;
constexpr std::uint32_t kSampleHeight = 3000;
constexpr int kSampleQuality = 90;

// Smooth shading with fine grain, which compresses like a photograph rather
// than like a flat test card.
RgbaCanvas sample_photo() {
    // The noise starts from a constant and advances once per pixel in row order, so each call
    // draws the same picture.
    RgbaCanvas picture(kSampleWidth, kSampleHeight);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kSampleHeight; ++y)
        for (std::uint32_t x = 0; x < kSampleWidth; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, and the sequence relies on that.
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7. The low bits of such
            // a generator repeat with short periods, which would show up as a pattern.
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
            const auto channel = [&](double base) {
                // The clamp has to come before the cast: at x = 0 the green base is 0, so a grain
                // of -8 gives -8, and converting a negative double to an unsigned byte is
                // undefined.
                return static_cast<std::uint8_t>(std::clamp(base + grain, 0.0, 255.0));
            };
            // Red waves between 28 and 228 before the grain, green rises from left to right and
            // blue from top to bottom. One grain value is added to all three, so it changes
            // brightness more than hue.
            picture.set(x, y,
                        pack_color(channel(128 + 100 * wave), channel(255.0 * x / kSampleWidth),
                                   channel(255.0 * y / kSampleHeight), 255));
        }
    return picture;
}

std::string sample_jpeg() { return testing::jpeg_file(sample_photo(), false, kSampleQuality); }

// Written once, when a benchmark first wants it, and removed with its folder
// at the end of the run.
struct SampleJpeg {
    // Declared before `path`, which is derived from it.
    bench::ScratchFolder folder{"mirrovane-icon-bench"};
    fs::path path = folder.path() / "sample.jpg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone can open the path.
    SampleJpeg() { std::ofstream(path, std::ios::binary) << sample_jpeg(); }
};

// The first call draws, encodes and writes the sample, so call it outside a timed loop.
const fs::path& sample_jpeg_path() {
    static const SampleJpeg sample;
    return sample.path;
}

IconStyleConfig style_with_picture(const fs::path& picture) {
    IconStyleConfig style = default_icon_style();
    style.customIconImagePath = picture.string();
    return style;
}

// Writes icon.png and icon.ico into `folder`; a failure prints its message and becomes exit code
// 1.
int render_icon(const fs::path& picture, const fs::path& folder) {
    auto rendered = render_clone_icon(CloneKind::AppInstance, "Bench", style_with_picture(picture), folder / "icon.png",
                                      folder / "icon.ico");
    return rendered ? 0 : bench::report_failure(rendered.error());
}

void DefaultTileCompose(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(compose_clone_icon(CloneKind::WebApp, "Slack", default_icon_style()));
}
BENCHMARK(DefaultTileCompose)->Unit(benchmark::kMicrosecond);

void DefaultTileRenderFiles(benchmark::State& state) {
    // The folder belongs to one call of this function and goes when it returns; within a call,
    // each iteration writes to the same two paths.
    const bench::ScratchFolder scratch("mirrovane-icon-bench");
    const fs::path& folder = scratch.path();
    for (auto _ : state)
        if (!render_clone_icon(CloneKind::WebApp, "Slack", default_icon_style(), folder / "a.png", folder / "a.ico"))
            state.SkipWithError("render failed");
}
BENCHMARK(DefaultTileRenderFiles)->Unit(benchmark::kMillisecond);

void Jpeg4000x3000Compose(benchmark::State& state) {
    // Fetched ahead of the loop, so making the sample is not timed. The style holds the picture's
    // path, not its pixels.
    const IconStyleConfig style = style_with_picture(sample_jpeg_path());
    for (auto _ : state) benchmark::DoNotOptimize(compose_clone_icon(CloneKind::AppInstance, "Bench", style));
}
BENCHMARK(Jpeg4000x3000Compose)->Unit(benchmark::kMillisecond);

void Jpeg4000x3000DecodeOnly(benchmark::State& state) {
    std::ifstream in(sample_jpeg_path(), std::ios::binary);
    // The file is read into memory first, which leaves only the decoding in the loop. The extra
    // parentheses around the first iterator stop the line from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) benchmark::DoNotOptimize(decode_jpeg(bytes));
}
BENCHMARK(Jpeg4000x3000DecodeOnly)->Unit(benchmark::kMillisecond);

void Lanczos4000x3000To256(benchmark::State& state) {
    const RgbaCanvas source = sample_photo();
    for (auto _ : state) benchmark::DoNotOptimize(resize_lanczos3(source, 256, 256));
    // The library multiplies this value by the iterations and divides by the measured time. With
    // 12 megapixels per pass, a pass of 60 ms reports 200.
    state.counters["source_MP/s"] = benchmark::Counter(static_cast<double>(source.pixel_count()) / 1e6,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Lanczos4000x3000To256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The process modes are matched before the benchmark library sees the arguments, since it
    // would reject these flags as unrecognised.
    if (argc == 3 && std::strcmp(argv[1], "--write-sample-jpeg") == 0) {
        std::ofstream(argv[2], std::ios::binary) << sample_jpeg();
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--render-icon") == 0) return render_icon(argv[2], argv[3]);
    return mirrovane::bench::run_benchmarks(argc, argv);
}
