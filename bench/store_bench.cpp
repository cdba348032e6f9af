// The clone store with 100 clones stored: each step of a headless launch's
// bookkeeping alone, and the whole of it (find the clone, then record its
// launch under the store's lock: load, change, save). Reported as medians of
// repeated runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/store_clones.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_change.h"

namespace {

using namespace mirrovane;
namespace fs = std::filesystem;

// The whole list written under the store's lock, as every change ends.
Result<void> save_all(const fs::path& root, const std::vector<CloneInstance>& clones) {
    return with_locked_store(root, [&](const LockedStore& locked) { return locked.save_clones(clones); });
}

// A data root of its own under the temporary folder, filled once.
struct Store {
    bench::ScratchFolder folder{"mirrovane-bench"};
    fs::path root = folder.path() / "Mirrovane";
    std::vector<CloneInstance> clones;

    Store() {
        for (int index = 0; index < bench::stored_clone_count; ++index) clones.push_back(bench::bench_clone(index));
        if (!save_all(root, clones)) std::abort();
    }
};

Store& store() {
    static Store instance;
    return instance;
}

void BM_LoadClones(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load_clones(store().root));
}

void BM_FindClone(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(find_clone(store().root, "clone 57"));
}

void BM_SaveClones(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(save_all(store().root, store().clones));
}

void BM_RecordLaunch(benchmark::State& state) {
    const Uuid id = store().clones[57].id;
    for (auto _ : state) benchmark::DoNotOptimize(record_clone_launch(store().root, id));
}

// What a headless launch adds to the start of the clone itself.
void BM_FindAndRecordLaunch(benchmark::State& state) {
    for (auto _ : state) {
        auto found = find_clone(store().root, "clone 57");
        if (!found) state.SkipWithError("clone not found");
        else benchmark::DoNotOptimize(record_clone_launch(store().root, found->id));
    }
}

}  // namespace

BENCHMARK(BM_LoadClones)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindClone)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveClones)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordLaunch)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindAndRecordLaunch)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
