// The launch benchmarks' main: runs every registered benchmark in a scratch
// home, then prints each registered comparison from the medians.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/launch_support.h"

namespace mirrovane::bench {
namespace {

namespace fs = std::filesystem;

// The two names are benchmark function names, exactly as the macro turns them into text. `goal_ms`
// is the largest difference that still counts as met.
struct Comparison {
    std::string ours;
    std::string baseline;
    double goal_ms;
};

// Registrations run while other source files initialise their statics, in no fixed order between
// files. A local static is built on first use, so the list exists whichever comes first.
std::vector<Comparison>& comparisons() {
    static std::vector<Comparison> list;
    return list;
}

fs::path make_scratch() {
    // This reads the caller's TMPDIR before the loop below replaces it. Temporary folders made
    // later land under this root.
    const fs::path root = make_scratch_folder("mirrovane-bench");
    const std::pair<const char*, fs::path> folders[] = {
        {"HOME", root / "home"},
        {"XDG_DATA_HOME", root / "home/.local/share"},
        {"XDG_CONFIG_HOME", root / "home/.config"},
        {"XDG_RUNTIME_DIR", root / "runtime"},
        {"TMPDIR", root / "tmp"},
    };
    for (const auto& [name, folder] : folders) {
        fs::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }
    // The XDG specification requires the runtime folder to be accessible to its owner alone,
    // whatever the umask allowed.
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    return root;
}

// Keeps the console output and remembers each benchmark's median real time.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median is an aggregate, present only for benchmarks run with repetitions. The bare
        // function name is the key, without suffixes such as the repetition count, so it matches
        // the registered names.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_ms[run.run_name.function_name] = run.GetAdjustedRealTime() * to_ms(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians_ms;

private:
    // The factor to milliseconds: a median of 2500 in microseconds becomes 2.5.
    static double to_ms(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1e-6;
            case benchmark::kMicrosecond: return 1e-3;
            case benchmark::kMillisecond: return 1.0;
            case benchmark::kSecond: return 1e3;
        }
        return 1.0;
    }
};

}  // namespace

// The first call also redirects the environment; later calls return the same folder.
const fs::path& scratch_folder() {
    static const fs::path root = make_scratch();
    return root;
}

// The result is always true: it only gives the macro a value to initialise a static with, which
// makes the call happen before main.
bool register_comparison(const char* ours, const char* baseline, double goal_ms) {
    comparisons().push_back({ours, baseline, goal_ms});
    return true;
}

}  // namespace mirrovane::bench

int main(int argc, char** argv) {
    using namespace mirrovane::bench;
    // Called before any benchmark runs, so they all see the redirected environment.
    const std::filesystem::path scratch = scratch_folder();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Comparison& pair : comparisons()) {
        const auto ours = reporter.medians_ms.find(pair.ours);
        const auto baseline = reporter.medians_ms.find(pair.baseline);
        // A pair is passed over when either median is absent, for example because a filter left
        // that benchmark out.
        if (ours == reporter.medians_ms.end() || baseline == reporter.medians_ms.end()) continue;
        // With medians of 4.2 and 1.5 the difference is 2.7, which meets a goal of 3.0. A negative
        // difference meets it too.
        const double difference = ours->second - baseline->second;
        std::printf("%s median %.3f ms, %s median %.3f ms, difference %.3f ms (goal: within %.1f ms: %s)\n",
                    pair.ours.c_str(), ours->second, pair.baseline.c_str(), baseline->second, difference, pair.goal_ms,
                    difference <= pair.goal_ms ? "met" : "missed");
    }
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    // A missed goal shows only in the printed line, not in the exit code.
    return 0;
}
