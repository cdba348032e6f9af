// The whole headless launch with 100 clones stored: find the clone in
// clones.json, launch it, record the launch (lock, load, change, save). Its
// median is compared with the bare spawn and with the launch alone, which
// shows the store's share.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "bench/launch_support.h"
#include "bench/store_clones.h"
#include "core/models/names.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_change.h"
#include "core/storage/stored_clone_process.h"

namespace {

using namespace mirrovane;

// The stored clones; the one the benchmark launches starts /bin/true.
std::vector<CloneInstance> stored_clones() {
    std::vector<CloneInstance> clones;
    for (int index = 0; index < bench::stored_clone_count; ++index) clones.push_back(bench::bench_clone(index));
    CloneInstance& target = clones[bench::stored_clone_count / 2];
    target.name = "Headless Bench";
    target.sourceAppName = "true";
    target.sourceAppPath = "/bin/true";
    target.strategy = LaunchStrategy::NativeLaunch;
    target.isolateHomeAndKeyring = false;
    target.profileDirectoryPath = (bench::scratch_folder() / "profiles" / "Headless Bench").string();
    return clones;
}

void BM_HeadlessLaunch(benchmark::State& state) {
    const std::filesystem::path root = data_root();
    // As in the one-shot launch: every read of the list is a first parse.
    keep_last_clone_list(false);
    const std::vector<CloneInstance> clones = stored_clones();
    if (!with_locked_store(root, [&](const LockedStore& store) { return store.save_clones(clones); })) {
        state.SkipWithError("cannot store the clones");
        return;
    }
    for (auto _ : state) {
        const Result<RuntimeStatus> launched = launch_stored_clone(root, "headless bench");
        if (!launched) {
            state.SkipWithError(core_error_message(launched.error()).c_str());
            break;
        }
        int status = 0;
        while (waitpid(static_cast<pid_t>(*launched->pid), &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

BENCHMARK(BM_HeadlessLaunch)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

MIRROVANE_BENCH_COMPARE(BM_HeadlessLaunch, BM_BareSpawn, 3.0)
MIRROVANE_BENCH_COMPARE(BM_HeadlessLaunch, BM_LaunchClone, 3.0)
