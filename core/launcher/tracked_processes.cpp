#include "core/launcher/tracked_processes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/launcher/clone_lock.h"
#include "core/platform/files.h"
#include "core/platform/runtime_folder.h"

namespace mirrovane::launcher {

namespace {

// The kernel's boot time can move by a second when the clock is stepped, so
// the same process may read up to that much apart; a reused id is a later
// process and never lands this close.
constexpr std::int64_t start_time_tolerance_nanoseconds = 2'000'000'000;
// An ended child of ours is collected at once unless its last threads are
// still exiting, which takes milliseconds; this bounds the wait for them.
constexpr auto ending_child_wait = std::chrono::milliseconds(1000);

// Every process the record tracks, oldest launch first.
std::vector<TrackedProcess> tracked_processes(const PidRecord& record) {
    std::vector<TrackedProcess> tracked = record.earlierProcesses;
    tracked.push_back({record.pid, record.startedAt});
    return tracked;
}

// The process while it still runs as the tracked one. One that has ended is
// collected when it is a child of ours.
std::optional<platform::ProcessSnapshot> still_running(const TrackedProcess& tracked) {
    auto process = platform::process_snapshot(tracked.pid);
    // Another process that reuses the id is never ours to report or reap.
    if (!process || !same_start(to_timestamp(process->started), tracked.startedAt)) return std::nullopt;
    if (process->has_ended()) {
        (void)platform::reap_child(tracked.pid, ending_child_wait);
        return std::nullopt;
    }
    return process;
}

}  // namespace

Timestamp to_timestamp(const platform::WallClock& clock) { return Timestamp{clock.seconds, clock.nanoseconds}; }

bool same_start(const Timestamp& kernel, const Timestamp& recorded) {
    const std::int64_t seconds = kernel.seconds - recorded.seconds;
    if (seconds > 3 || seconds < -3) return false;
    const std::int64_t nanoseconds = seconds * 1'000'000'000 + static_cast<std::int64_t>(kernel.nanoseconds) -
                                     static_cast<std::int64_t>(recorded.nanoseconds);
    return nanoseconds <= start_time_tolerance_nanoseconds && nanoseconds >= -start_time_tolerance_nanoseconds;
}

Observation observe(const CloneInstance& clone) {
    Observation observation;
    if (auto folder =
            platform::check_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Refuse);
        !folder) {
        observation.presence = platform::is_missing(folder.error()) ? Presence::NotRunning : Presence::Unknown;
        return observation;
    }
    auto record = read_record(clone);
    if (!record) return observation;
    observation.record = *record;
    for (const TrackedProcess& tracked : tracked_processes(*record))
        if (auto process = still_running(tracked)) observation.live.push_back({tracked, *process});
    if (!observation.live.empty()) observation.presence = Presence::Running;
    return observation;
}

}  // namespace mirrovane::launcher
