// The clone list's answer as the page receives it: list_clones_enriched in
// its envelope over 1,000 stored clones, each with a 100 KB picture as its
// icon, so the answer is mostly data URLs (about 130 MB). Every call reads
// the list and the icons afresh, as the page's call after each operation
// does. Reported as the median of repeated calls.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/store_clones.h"
#include "core/json/value.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_change.h"
#include "desktop/commands/dispatch.h"

namespace {

using namespace mirrovane;
namespace fs = std::filesystem;

// Together with the size below this sets the weight of the answer: 1,000 pictures of 102,400 bytes
// grow by a third in base64, to about 136.5 million characters or 130 MiB.
constexpr int clone_count = 1000;
constexpr std::size_t icon_size = std::size_t{100} * 1024;

// Fills a scratch home with the clones and their icons, and points the process environment at it,
// since the dispatched command is given no folder. The variables stay set for the rest of the
// process; the files go with `folder`.
struct ListStore {
    bench::ScratchFolder folder{"mirrovane-bench-list"};

    ListStore() {
        const fs::path home = folder.path() / "home";
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const fs::path place = std::string(name) == "HOME"              ? home
                                   : std::string(name) == "XDG_DATA_HOME"   ? home / ".local" / "share"
                                   : std::string(name) == "XDG_CONFIG_HOME" ? home / ".config"
                                                                            : folder.path() / "runtime";
            fs::create_directories(place);
            ::setenv(name, place.c_str(), 1);
        }
        // The XDG base directory rules ask for a runtime folder that only its owner can enter.
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all);
        const fs::path root = home / ".local" / "share" / "Mirrovane";
        const fs::path icons = root / "Icons";
        fs::create_directories(icons);
        // A fixed seed, so every run stores the same bytes.
        std::mt19937 random(7);
        std::vector<CloneInstance> clones;
        for (int index = 0; index < clone_count; ++index) {
            CloneInstance clone = bench::bench_clone(index);
            clone.profileDirectoryPath = (folder.path() / "profiles" / std::to_string(index)).string();
            clone.iconPngPath = (icons / (uuid_to_string(clone.id) + ".png")).string();
            std::string picture(icon_size, '\0');
            for (char& byte : picture) byte = static_cast<char>(random());
            // The unnamed stream is closed at the end of this statement, so each picture is
            // flushed before the list that names it is saved.
            std::ofstream(clone.iconPngPath, std::ios::binary) << picture;
            clones.push_back(std::move(clone));
        }
        if (!with_locked_store(root, [&](const LockedStore& store) { return store.save_clones(clones); })) std::abort();
    }
};

void BM_ListClonesEnriched(benchmark::State& state) {
    // The library calls this function again for each repetition; the static store is built on the
    // first call only, outside the timed loop.
    static ListStore store;
    const json::Value no_arguments{json::Object{}};
    std::size_t answer_size = 0;
    for (auto _ : state) {
        const std::string envelope = commands::dispatch_to_envelope("list_clones_enriched", no_arguments);
        answer_size = envelope.size();
        benchmark::DoNotOptimize(envelope.data());
    }
    state.counters["answer_MiB"] = static_cast<double>(answer_size) / (1024.0 * 1024.0);
}

}  // namespace

// Seven repetitions of three calls each: a repetition yields the mean of its three calls, and the
// median is taken over those seven means.
BENCHMARK(BM_ListClonesEnriched)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
