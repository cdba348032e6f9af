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

// What became of a tracked process.
enum class Standing {
    Running,  // as it was started
    Ended,    // its id is free, or held only by what it left in its group or session
    // Ended, and held as a zombie until its parent, another process,
    // collects it: the zombie is a member of its group as much as what it
    // left there.
    Uncollected,
    Reused,  // its id is another process's: nothing of it is left anywhere
};

struct Looked {
    Standing standing = Standing::Ended;
    std::optional<platform::ProcessSnapshot> process;  // while Running
};

// One that has ended is collected when it is a child of ours.
Looked look_at(const TrackedProcess& tracked) {
    auto process = platform::process_snapshot(tracked.pid);
    if (!process) return {};
    // Another process that reuses the id is never ours to report or reap,
    // and the id was free for it only once nothing was left in the group
    // and session the tracked one led.
    if (!same_start(to_timestamp(process->started), tracked.startedAt)) return {Standing::Reused, std::nullopt};
    if (process->has_ended()) {
        if (platform::reap_child(tracked.pid, ending_child_wait) == platform::Reaping::Reaped) return {};
        return {Standing::Uncollected, std::nullopt};
    }
    return {Standing::Running, process};
}

// Whether something the ended process left in the group or session it led
// still runs: a program may leave processes there that outlive it, and a
// stop killed before it ended them leaves nothing else that names them.
bool left_running(const TrackedProcess& tracked, Standing standing, Reach reach, ProcessListing& listing) {
    if (reach == Reach::Group) {
        // The cheap test cannot tell an uncollected zombie from what it
        // left, and a system whose first process never collects orphans
        // keeps such zombies for good: only the look of a whole session,
        // which lists every process, sees past it. Elsewhere the zombie is
        // collected at once, and the next look is cheap again.
        if (standing == Standing::Uncollected || !platform::process_group_exists(tracked.pid)) return false;
    }
    return platform::may_signal_process(tracked.pid) && holds_live_member(listing, tracked.pid);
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

const std::vector<platform::ProcessSnapshot>& ProcessListing::processes() {
    if (!processes_) processes_ = platform::all_processes();
    return *processes_;
}

std::uint32_t ProcessListing::own_group() {
    if (!own_group_) {
        const auto own = platform::this_process();
        own_group_ = own ? own->group : 0;
    }
    return *own_group_;
}

bool holds_live_member(ProcessListing& listing, std::uint32_t leader) {
    const std::uint32_t own_group = listing.own_group();
    for (const platform::ProcessSnapshot& process : listing.processes())
        if (!process.has_ended() && process.group != own_group &&
            (process.group == leader || process.session == leader))
            return true;
    return false;
}

Observation observe(const CloneInstance& clone, Reach reach) {
    ProcessListing listing;
    return observe(clone, reach, listing);
}

Observation observe(const CloneInstance& clone, Reach reach, ProcessListing& listing) {
    Observation observation;
    if (auto folder =
            platform::check_or_make_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Refuse);
        !folder) {
        observation.presence = platform::is_missing(folder.error()) ? Presence::NotRunning : Presence::Unknown;
        return observation;
    }
    auto record = read_record(clone);
    if (!record) return observation;
    observation.record = *record;
    for (const TrackedProcess& tracked : tracked_processes(*record)) {
        const Looked looked = look_at(tracked);
        if (looked.standing == Standing::Running) observation.live.push_back({tracked, looked.process});
        else if (looked.standing != Standing::Reused && left_running(tracked, looked.standing, reach, listing))
            observation.live.push_back({tracked, std::nullopt});
    }
    if (!observation.live.empty()) observation.presence = Presence::Running;
    return observation;
}

}  // namespace mirrovane::launcher
