// Profile trees: a clone's storage breakdown and the duplicate's profile copy
// over a generated profile, in process, and the process modes
// bench/compare-trees.sh uses (the copy is timed against `cp -a`; the
// breakdown against `du -sb` runs in trees_size_cli):
//   bench_trees --generate-profile DIR [FILES]
//   bench_trees --copy SOURCE DESTINATION

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "core/launcher/profile_trees.h"

namespace {

namespace fs = std::filesystem;
using namespace mirrovane;

// `files` files in a browser-like shape: many small cache entries, some
// larger databases, a few lock entries and links back to a home folder.
// Sizes follow a rough power law, most below 8 KiB. The same arguments give
// the same tree.
void generate_profile(const fs::path& root, std::size_t files) {
    std::mt19937_64 generator(3);
    const char* areas[] = {"UserData/Default/Cache/Cache_Data",
                           "UserData/Default/Code Cache/js",
                           "UserData/Default/IndexedDB/https_example.org_0.indexeddb.leveldb",
                           "UserData/Default/Local Storage/leveldb",
                           "UserData/Default/Service Worker/CacheStorage",
                           "UserData/GPUCache",
                           "Home/.config/app",
                           "Home/.cache/fontconfig"};
    std::string content;
    for (std::size_t index = 0; index < files; ++index) {
        const fs::path folder = root / areas[index % 8] / ("part_" + std::to_string(index % 13));
        const unsigned shift = static_cast<unsigned>(generator() % 17);  // up to 64 KiB
        const std::size_t size = static_cast<std::size_t>(generator() % ((std::uint64_t{1} << shift) + 1));
        content.assign(size, static_cast<char>('a' + index % 26));
        fs::create_directories(folder);
        std::ofstream(folder / ("f_" + std::to_string(index)), std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    fs::create_directories(root / "Temp");
    // The shared link leads out of the profile: neither side may count or copy what it points at.
    const fs::path outside = root.parent_path() / (root.filename().string() + "-home");
    fs::create_directories(outside / "Documents");
    std::ofstream(outside / "Documents/big") << std::string(1 << 20, 'x');
    std::error_code ignored;
    fs::create_directory_symlink(outside / "Documents", root / "Home/Documents", ignored);
    fs::create_symlink("host-1", root / "UserData/SingletonLock", ignored);
}

CloneInstance bench_clone(const fs::path& profile) {
    CloneInstance clone;
    clone.name = "Bench";
    clone.profileDirectoryPath = profile.string();
    return clone;
}

int copy_mode(const fs::path& source, const fs::path& destination) {
    const Result<void> copied = launcher::copy_tree_skipping_locks(source, destination);
    return copied ? 0 : bench::report_failure(copied.error());
}

// ---- in process ----

struct Scratch {
    bench::ScratchFolder folder{"mirrovane-trees-bench"};
    fs::path profile = folder.path() / "profile";
    fs::path copy = folder.path() / "copy";
    Scratch() { generate_profile(profile, 10000); }
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void breakdown_of_profile(benchmark::State& state) {
    const CloneInstance clone = bench_clone(scratch().profile);
    std::uint64_t files = 0;
    for (auto _ : state) {
        const StorageBreakdown breakdown = launcher::storage_breakdown(clone);
        files = breakdown.profileFileCount;
        benchmark::DoNotOptimize(breakdown);
    }
    state.counters["files"] = static_cast<double>(files);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files));
}
BENCHMARK(breakdown_of_profile)->Unit(benchmark::kMillisecond);

void copy_of_profile(benchmark::State& state) {
    Scratch& work = scratch();
    for (auto _ : state) {
        const Result<void> copied = launcher::copy_tree_skipping_locks(work.profile, work.copy);
        if (!copied) {
            state.SkipWithError(core_error_message(copied.error()).c_str());
            break;
        }
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(work.copy, ignored);
        state.ResumeTiming();
    }
}
BENCHMARK(copy_of_profile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--generate-profile") == 0) {
        generate_profile(argv[2], argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 10000);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) return copy_mode(argv[2], argv[3]);
    return mirrovane::bench::run_benchmarks(argc, argv);
}
