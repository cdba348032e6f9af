// A clone whose program is /bin/true, launched the way the program launches
// it (profile folders, plan, spawn, process-id record), against a bare
// posix_spawn of /bin/true. Both wait for the child, so the difference is
// what a launch adds to the spawn itself.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "bench/launch_support.h"
#include "core/launcher/clone_process.h"

extern char** environ;

namespace {

using namespace mirrovane;

void wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void BM_LaunchClone(benchmark::State& state) {
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = "Bench";
    clone.sourceAppName = "true";
    clone.sourceAppPath = "/bin/true";
    clone.strategy = LaunchStrategy::NativeLaunch;
    clone.isolateHomeAndKeyring = false;
    clone.profileDirectoryPath = (bench::scratch_folder() / "profiles" / "Bench").string();
    for (auto _ : state) {
        const Result<RuntimeStatus> launched = launcher::launch_clone(clone, {});
        if (!launched) {
            state.SkipWithError(core_error_message(launched.error()).c_str());
            break;
        }
        wait_for(static_cast<pid_t>(*launched->pid));
    }
}

void BM_BareSpawn(benchmark::State& state) {
    char program[] = "/bin/true";
    char* arguments[] = {program, nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, program, nullptr, nullptr, arguments, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        wait_for(child);
    }
}

}  // namespace

BENCHMARK(BM_LaunchClone)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSpawn)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// The pair whose medians are compared after the run.
MIRROVANE_BENCH_COMPARE(BM_LaunchClone, BM_BareSpawn, 3.0)
