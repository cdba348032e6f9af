// The clone store with 100 clones stored: each step of a headless launch's
// bookkeeping alone, and the whole of it (find the clone, then record its
// launch under the store's lock: load, change, save). Reported as medians of
// repeated runs. Every read is a first parse: the process keeps no list it
// read before, as a one-shot launch keeps none.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/store_clones.h"
#include "core/storage/clone_list_text.h"
#include "core/storage/clone_store.h"
#include "core/storage/launch_record.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"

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

    explicit Store(int count) {
        keep_last_clone_list(false);
        for (int index = 0; index < count; ++index) clones.push_back(bench::bench_clone(index));
        if (!save_all(root, clones)) std::abort();
    }
};

Store& store() {
    static Store instance(bench::stored_clone_count);
    return instance;
}

Store& large_store() {
    static Store instance(10000);
    return instance;
}

// The pass a launch makes over a list of 10,000 clones: every record read
// and written again, the launched one kept, against the whole load the same
// list otherwise takes.
void BM_ScanLargeStore(benchmark::State& state) {
    const std::string text = store::read_store_text(large_store().root / "clones.json").value().value();
    const Uuid id = large_store().clones[5000].id;
    for (auto _ : state) benchmark::DoNotOptimize(store::scan_clone_list(text, id, store::ListCheck::Written));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LoadLargeStore(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load_clones(large_store().root));
}

void BM_FindCloneByIdInLargeStore(benchmark::State& state) {
    const std::string id = uuid_to_string(large_store().clones[5000].id);
    for (auto _ : state) benchmark::DoNotOptimize(find_clone(large_store().root, id));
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
BENCHMARK(BM_ScanLargeStore)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeStore)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCloneByIdInLargeStore)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
