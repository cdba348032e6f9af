#pragma once
// Shared by the launch benchmarks: a scratch home for the whole run, and the
// pairs of benchmarks whose medians the run compares at its end.

#include <filesystem>

namespace mirrovane::bench {

// A fresh folder that HOME, the XDG folders and TMPDIR point into for the
// whole run, so nothing lands in a real home; removed at the end.
const std::filesystem::path& scratch_folder();

// Registers "ours" to be compared with "baseline": the run prints both
// medians, their difference and whether it is within `goal_ms`.
bool register_comparison(const char* ours, const char* baseline, double goal_ms);

}  // namespace mirrovane::bench

#define MIRROVANE_BENCH_CONCAT_INNER(a, b) a##b
#define MIRROVANE_BENCH_CONCAT(a, b) MIRROVANE_BENCH_CONCAT_INNER(a, b)
#define MIRROVANE_BENCH_COMPARE(ours, baseline, goal_ms)              \
    static const bool MIRROVANE_BENCH_CONCAT(comparison_, __LINE__) = \
        ::mirrovane::bench::register_comparison(#ours, #baseline, goal_ms);
