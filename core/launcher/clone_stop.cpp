#include "core/launcher/clone_stop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/launcher/clone_lock.h"
#include "core/launcher/clone_process.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/tracked_processes.h"
#include "core/platform/file_lock.h"
#include "core/platform/process.h"

namespace mirrovane::launcher {

namespace {

// How long the programs asked to end get to save what they hold and end; a
// browser writes its session and shuts down well within it.
constexpr auto stop_ask_wait = std::chrono::seconds(3);
// How long the processes forced to end get to be gone.
constexpr auto stop_wait = std::chrono::seconds(5);

// A process to end, with the start time that tells it from a later process
// reusing its id.
struct Target {
    std::uint32_t pid = 0;
    Timestamp started;
};

using ChildrenOf = std::multimap<std::uint32_t, platform::ProcessSnapshot>;

ChildrenOf children_of(const std::vector<platform::ProcessSnapshot>& processes) {
    ChildrenOf children;
    for (const platform::ProcessSnapshot& process : processes) children.emplace(process.parent, process);
    return children;
}

// The processes and all their descendants, collected before anything is
// signalled so that none is orphaned out of reach first.
std::vector<Target> process_trees(const std::vector<Target>& roots, const ChildrenOf& children) {
    std::vector<Target> trees;
    std::set<std::uint32_t> listed;
    auto add = [&](const Target& target) {
        if (listed.insert(target.pid).second) trees.push_back(target);
    };
    for (const Target& root : roots) add(root);
    for (std::size_t next = 0; next < trees.size(); ++next) {
        const auto [first, last] = children.equal_range(trees[next].pid);
        for (auto it = first; it != last; ++it) add({it->second.pid, to_timestamp(it->second.started)});
    }
    return trees;
}

// Gone once its id is free or held by a later process; a killed child of
// ours is gone only once it is collected, so the stop leaves no zombie.
bool is_gone(const Target& target) {
    const auto process = platform::process_snapshot(target.pid);
    if (!process || !same_start(to_timestamp(process->started), target.started)) return true;
    if (!process->has_ended()) return false;
    return platform::reap_child(target.pid, std::chrono::milliseconds(0)) != platform::Reaping::StillRunning;
}

// One running clone's part in a stop (its lock held by its CloneStop).
struct Stopping {
    std::size_t index = 0;  // in the clones asked to stop
    std::vector<Target> targets;
    // Ids of the groups and sessions its tracked processes led: one that
    // lives and leads its session, or one that ended and left processes
    // there. Their members hold what the programs started and then left.
    std::vector<std::uint32_t> sessions;
    // False when the record names a process that may never be signalled
    // (init, ourselves): its "descendants" would be every process of the
    // system, so nothing of it is stopped and the stop reports the survivor.
    bool all_stoppable = true;
};

bool led(const Stopping& stopping, std::uint32_t id) {
    return std::find(stopping.sessions.begin(), stopping.sessions.end(), id) != stopping.sessions.end();
}

bool in_sessions(const Stopping& stopping, const platform::ProcessSnapshot& process) {
    return led(stopping, process.group) || led(stopping, process.session);
}

// Whether nothing of the clone is left: every target is gone, and no
// process lives in its groups and sessions, also none that joined them
// after the stop aimed (and whose parent then ended, so that it is no
// descendant of a target either).
bool nothing_left(const Stopping& stopping, ProcessListing& listing) {
    bool gone = true;
    // Every target is looked at, so each ended child of ours is collected.
    for (const Target& target : stopping.targets) gone = is_gone(target) && gone;
    if (!gone) return false;
    return std::none_of(stopping.sessions.begin(), stopping.sessions.end(),
                        [&](std::uint32_t session) { return holds_live_member(listing, session); });
}

// Waits until nothing of any clone is left; false when something is at the
// deadline.
bool wait_until_gone(const std::vector<Stopping>& stoppings, std::chrono::steady_clock::duration within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        ProcessListing listing;
        bool gone = true;
        for (const Stopping& stopping : stoppings) gone = nothing_left(stopping, listing) && gone;
        if (gone) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// Each process gets SIGTERM once, one by one: a program may take a second
// one during its shutdown as an order to end at once (a browser then leaves
// its session marked as crashed), so the groups, whose members are all aimed
// at anyway, are only forced as a whole.
void ask_all(const std::vector<Stopping>& stoppings) {
    for (const Stopping& stopping : stoppings)
        for (const Target& target : stopping.targets)
            ignore_failure(platform::signal_process(target.pid, platform::StopSignal::Ask),
                           "the wait after it tells whether the process ended");
}

// A group is forced only while a member lives: its id is then still that
// group's and no later process's.
void force_all(const std::vector<Stopping>& stoppings, const std::set<std::uint32_t>& live_groups) {
    for (const Stopping& stopping : stoppings) {
        for (const Target& target : stopping.targets)
            ignore_failure(platform::signal_process(target.pid, platform::StopSignal::Force),
                           "the wait after it tells whether the process ended");
        for (const std::uint32_t session : stopping.sessions)
            if (live_groups.contains(session))
                ignore_failure(platform::signal_process_group(session, platform::StopSignal::Force),
                               "the wait after it tells whether the group ended");
    }
}

// Aims the stop at the tracked processes that may be signalled, the members
// of the groups and sessions they led, and every descendant of these. A
// group's members are aimed at one by one beside the group, so that what
// ignores SIGTERM is forced even once the program that left it has ended.
void aim(Stopping& stopping, const std::vector<LiveProcess>& live, ProcessListing& listing,
         const ChildrenOf& children) {
    std::vector<Target> roots;
    for (const LiveProcess& root : live) {
        // Ended: what it left runs in the group and session its id names.
        if (!root.process) {
            stopping.sessions.push_back(root.tracked.pid);
            continue;
        }
        if (!platform::may_signal_process(root.process->pid)) {
            stopping.all_stoppable = false;
            continue;
        }
        roots.push_back({root.process->pid, to_timestamp(root.process->started)});
        // A process inside someone else's session has no say over that
        // session's other processes.
        if (root.process->session == root.process->pid) stopping.sessions.push_back(root.process->session);
    }
    const std::uint32_t own_group = listing.own_group();
    for (const platform::ProcessSnapshot& process : listing.processes())
        if (in_sessions(stopping, process) && process.group != own_group && platform::may_signal_process(process.pid) &&
            !process.has_ended())
            roots.push_back({process.pid, to_timestamp(process.started)});
    stopping.targets = process_trees(roots, children);
}

// What outlived the request to end, with what it started since, is forced.
// Members of a session outside its leader's group are forced one by one (no
// call signals a session); the groups are forced as a whole.
void force_survivors(std::vector<Stopping>& stoppings) {
    ProcessListing listing;
    const std::vector<platform::ProcessSnapshot>& processes = listing.processes();
    const ChildrenOf children = children_of(processes);
    const std::uint32_t own_group = listing.own_group();
    std::set<std::uint32_t> live_groups;
    for (const platform::ProcessSnapshot& process : processes)
        if (!process.has_ended()) live_groups.insert(process.group);
    for (Stopping& stopping : stoppings) {
        std::vector<Target> survivors;
        for (const Target& target : stopping.targets)
            if (!is_gone(target)) survivors.push_back(target);
        for (const platform::ProcessSnapshot& process : processes)
            if (led(stopping, process.session) && !led(stopping, process.group) && process.group != own_group &&
                platform::may_signal_process(process.pid) && !process.has_ended())
                survivors.push_back({process.pid, to_timestamp(process.started)});
        stopping.targets = process_trees(survivors, children);
    }
    force_all(stoppings, live_groups);
}

void wipe_if_ephemeral(const CloneInstance& clone, const KeptFolderSource& kept) {
    if (!clone.eraseDataOnExit) return;
    ignore_failure(wipe_last_run(clone, kept), "the next launch wipes what is left, or fails saying why it cannot");
}

// The folders the wipe of clones[index] keeps; none named when the caller
// gave no sources.
const KeptFolderSource& kept_of(std::span<const KeptFolderSource> kept, std::size_t index) {
    static const KeptFolderSource none;
    return index < kept.size() ? kept[index] : none;
}

// How the stop of one clone ended.
enum class StopEnd {
    Stopped,     // it ran and all of it is gone
    NotRunning,  // nothing of it ran
    Untold,      // the runtime folder was refused: whether it runs cannot be told
    Locked,      // its lock stayed taken or could not be had: left alone
    Repeated,    // given again after its first place: stopped there
    Survived,    // something of it outlived the stop: record and data kept
};

struct CloneStop {
    StopEnd end = StopEnd::Repeated;
    // Held until the caller lets go of it, so that what it does once the
    // clone is stopped comes before any launch that waits meanwhile.
    std::optional<platform::FileLock> lock;
    std::optional<CoreError> lock_failure;  // why, when Locked
};

// The stop of stop_clones, returning how each clone's stop ended, each
// clone's lock still held.
std::vector<CloneStop> stop_holding_locks(std::span<const CloneInstance> clones,
                                          std::span<const KeptFolderSource> kept) {
    std::vector<CloneStop> ends(clones.size());
    // Locks are taken in the order of the clones' ids, so that two stops of
    // many clones never hold what the other waits for.
    std::vector<std::size_t> order(clones.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clones[a].id < clones[b].id; });

    const CloneInstance* previous = nullptr;
    for (const std::size_t index : order) {
        const CloneInstance& clone = clones[index];
        CloneStop& end = ends[index];
        // A clone given twice is stopped where it comes first: its lock,
        // taken again here, would wait for itself.
        if (previous && previous->id == clone.id) continue;
        previous = &clone;
        // A clone another launch or stop keeps locked is not stopped.
        auto lock = lock_clone(clone);
        if (!lock) {
            end.end = StopEnd::Locked;
            end.lock_failure = std::move(lock).error();
            continue;
        }
        end.lock = std::move(*lock);
    }

    // One listing, made once every lock is held, serves every clone's look
    // and aim; it is made only when one of them needs it.
    ProcessListing listing;
    std::vector<Stopping> stoppings;
    std::vector<std::vector<LiveProcess>> live;
    for (const std::size_t index : order) {
        CloneStop& end = ends[index];
        if (!end.lock) continue;
        const CloneInstance& clone = clones[index];
        Observation observation = observe(clone, Reach::Session, listing);
        switch (observation.presence) {
            case Presence::Unknown: end.end = StopEnd::Untold; continue;
            case Presence::NotRunning:
                remove_record(clone);
                wipe_if_ephemeral(clone, kept_of(kept, index));
                end.end = StopEnd::NotRunning;
                continue;
            case Presence::Running: break;
        }
        Stopping& stopping = stoppings.emplace_back();
        stopping.index = index;
        live.push_back(std::move(observation.live));
    }
    if (stoppings.empty()) return ends;

    const ChildrenOf children = children_of(listing.processes());
    for (std::size_t at = 0; at < stoppings.size(); ++at) aim(stoppings[at], live[at], listing, children);
    // Every clone is asked to end before the one wait, so that ending many
    // costs the wait of one.
    ask_all(stoppings);
    if (!wait_until_gone(stoppings, stop_ask_wait)) {
        force_survivors(stoppings);
        ignore_failure(wait_until_gone(stoppings, stop_wait), "each clone's own processes are looked at below");
    }
    ProcessListing after;
    for (const Stopping& stopping : stoppings) {
        // What outlived the stop keeps its record and its data: the record
        // goes only once nothing of the clone lives, so a stop that is
        // killed or fails leaves the clone running and stoppable.
        if (!nothing_left(stopping, after) || !stopping.all_stoppable) {
            ends[stopping.index].end = StopEnd::Survived;
            continue;
        }
        remove_record(clones[stopping.index]);
        wipe_if_ephemeral(clones[stopping.index], kept_of(kept, stopping.index));
        ends[stopping.index].end = StopEnd::Stopped;
    }
    return ends;
}

}  // namespace

Result<void> wipe_last_run(const CloneInstance& clone, const KeptFolderSource& kept_by_store) {
    std::vector<KeptFolder> kept;
    if (kept_by_store) {
        TRY_ASSIGN(kept, kept_by_store());
    }
    TRY(remove_profile_folder(clone, kept));
    return remove_short_temp_folder(clone);
}

std::vector<bool> stop_clones(std::span<const CloneInstance> clones, std::span<const KeptFolderSource> kept) {
    std::vector<bool> stopped;
    for (const CloneStop& each : stop_holding_locks(clones, kept)) stopped.push_back(each.end == StopEnd::Stopped);
    return stopped;
}

bool stop_clone(const CloneInstance& clone, const KeptFolderSource& kept) {
    return stop_clones(std::span(&clone, 1), std::span(&kept, 1)).front();
}

Result<void> stop_clone_then(const CloneInstance& clone, const KeptFolderSource& kept, const StoppedStep& step) {
    // The lock is let go only once the step is done, when `stops` goes.
    std::vector<CloneStop> stops = stop_holding_locks(std::span(&clone, 1), std::span(&kept, 1));
    CloneStop& stop = stops.front();
    switch (stop.end) {
        case StopEnd::Stopped:
        case StopEnd::NotRunning:
        case StopEnd::Untold: break;
        case StopEnd::Locked: return unexpected(std::move(*stop.lock_failure));
        case StopEnd::Repeated:  // never, for one clone
        case StopEnd::Survived:
            return unexpected(
                CoreError::operation_failed("Clone '" + clone.name + "' is still running and could not be stopped"));
    }
    return step();
}

}  // namespace mirrovane::launcher
