// The icon renderer's costly steps: the default initials tile, an icon from a
// 4000 by 3000 JPEG (decode, Lanczos-3 to 256 by 256, badge, PNG and ICO), and
// the resize alone. Two process modes serve bench/compare-icon.sh:
//   bench_icon --write-sample-jpeg PATH     writes the 4000 by 3000 sample
//   bench_icon --render-icon PICTURE FOLDER renders PICTURE's icon into FOLDER

#include <benchmark/benchmark.h>
#include <stdlib.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/icon/clone_icon.h"
#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"

namespace {

namespace fs = std::filesystem;
using namespace mirrovane;
using namespace mirrovane::icon;

constexpr std::uint32_t kSampleWidth = 4000;
constexpr std::uint32_t kSampleHeight = 3000;

// Smooth shading with fine grain, which compresses like a photograph rather
// than like a flat test card.
RgbaCanvas sample_photo() {
    RgbaCanvas picture(kSampleWidth, kSampleHeight);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kSampleHeight; ++y)
        for (std::uint32_t x = 0; x < kSampleWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
            const auto channel = [&](double base) {
                return static_cast<std::uint8_t>(std::clamp(base + grain, 0.0, 255.0));
            };
            picture.set(x, y,
                        pack_color(channel(128 + 100 * wave), channel(255.0 * x / kSampleWidth),
                                   channel(255.0 * y / kSampleHeight), 255));
        }
    return picture;
}

std::string encode_jpeg(const RgbaCanvas& picture) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = picture.width();
    info.image_height = picture.height();
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(picture.pixel(0, info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return file;
}

fs::path scratch_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/mirrovane-icon-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

const fs::path& sample_jpeg_path() {
    static const fs::path path = [] {
        const fs::path file = scratch_folder() / "sample.jpg";
        std::ofstream(file, std::ios::binary) << encode_jpeg(sample_photo());
        return file;
    }();
    return path;
}

IconStyleConfig style_with_picture(const fs::path& picture) {
    IconStyleConfig style = default_icon_style();
    style.customIconImagePath = picture.string();
    return style;
}

int render_icon(const fs::path& picture, const fs::path& folder) {
    auto rendered = render_clone_icon(CloneKind::AppInstance, "Bench", style_with_picture(picture),
                                      folder / "icon.png", folder / "icon.ico");
    if (!rendered) {
        std::fprintf(stderr, "%s\n", core_error_message(rendered.error()).c_str());
        return 1;
    }
    return 0;
}

void DefaultTileCompose(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(compose_clone_icon(CloneKind::WebApp, "Slack", default_icon_style()));
}
BENCHMARK(DefaultTileCompose)->Unit(benchmark::kMicrosecond);

void DefaultTileRenderFiles(benchmark::State& state) {
    const fs::path folder = scratch_folder();
    for (auto _ : state)
        if (!render_clone_icon(CloneKind::WebApp, "Slack", default_icon_style(), folder / "a.png", folder / "a.ico"))
            state.SkipWithError("render failed");
    fs::remove_all(folder);
}
BENCHMARK(DefaultTileRenderFiles)->Unit(benchmark::kMillisecond);

void Jpeg4000x3000Compose(benchmark::State& state) {
    const IconStyleConfig style = style_with_picture(sample_jpeg_path());
    for (auto _ : state) benchmark::DoNotOptimize(compose_clone_icon(CloneKind::AppInstance, "Bench", style));
}
BENCHMARK(Jpeg4000x3000Compose)->Unit(benchmark::kMillisecond);

void Jpeg4000x3000DecodeOnly(benchmark::State& state) {
    std::ifstream in(sample_jpeg_path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) benchmark::DoNotOptimize(decode_jpeg(bytes));
}
BENCHMARK(Jpeg4000x3000DecodeOnly)->Unit(benchmark::kMillisecond);

void Lanczos4000x3000To256(benchmark::State& state) {
    const RgbaCanvas source = sample_photo();
    for (auto _ : state) benchmark::DoNotOptimize(resize_lanczos3(source, 256, 256));
    state.counters["source_MP/s"] =
        benchmark::Counter(static_cast<double>(source.pixel_count()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Lanczos4000x3000To256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-sample-jpeg") == 0) {
        std::ofstream(argv[2], std::ios::binary) << encode_jpeg(sample_photo());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--render-icon") == 0) return render_icon(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const fs::path& sample = sample_jpeg_path(); fs::exists(sample)) fs::remove_all(sample.parent_path());
    return 0;
}
