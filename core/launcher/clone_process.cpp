#include "core/launcher/clone_process.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/launcher/launch_plan.h"
#include "core/launcher/pid_record.h"
#include "core/launcher/profile_folders.h"
#include "core/platform/entries.h"
#include "core/platform/file_lock.h"
#include "core/platform/files.h"
#include "core/platform/process.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

// The kernel's boot time can move by a second when the clock is stepped, so
// the same process may read up to that much apart; a reused id is a later
// process and never lands this close.
constexpr std::int64_t start_time_tolerance_nanoseconds = 2'000'000'000;
// How long the programs asked to end get to save what they hold and end; a
// browser writes its session and shuts down well within it.
constexpr auto stop_ask_wait = std::chrono::seconds(3);
// How long the processes forced to end get to be gone.
constexpr auto stop_wait = std::chrono::seconds(5);
// A launch or a stop waits this long for another one of the same clone: as
// long as the store's lock is waited for, and longer than a stop of a program
// that ignores the ask takes.
constexpr auto clone_lock_wait = std::chrono::seconds(10);
// An ended child of ours is collected at once unless its last threads are
// still exiting, which takes milliseconds; this bounds the wait for them.
constexpr auto ending_child_wait = std::chrono::milliseconds(1000);

Timestamp to_timestamp(const platform::WallClock& clock) { return Timestamp{clock.seconds, clock.nanoseconds}; }

bool same_start(const Timestamp& kernel, const Timestamp& recorded) {
    const std::int64_t seconds = kernel.seconds - recorded.seconds;
    if (seconds > 3 || seconds < -3) return false;
    const std::int64_t nanoseconds = seconds * 1'000'000'000 + static_cast<std::int64_t>(kernel.nanoseconds) -
                                     static_cast<std::int64_t>(recorded.nanoseconds);
    return nanoseconds <= start_time_tolerance_nanoseconds && nanoseconds >= -start_time_tolerance_nanoseconds;
}

RuntimeStatus not_running() { return RuntimeStatus{}; }

// What is known about a clone's tracked processes. Unknown: the runtime
// folder was refused (a link, another user's), so no record could be read
// and whether the clone runs cannot be told.
enum class Presence { Running, NotRunning, Unknown };

// A tracked process that still runs: as recorded, and as the system sees it.
struct LiveProcess {
    TrackedProcess tracked;
    platform::ProcessSnapshot process;
};

struct Observation {
    Presence presence = Presence::NotRunning;
    PidRecord record;
    std::vector<LiveProcess> live;  // oldest launch first
};

std::optional<PidRecord> read_record(const CloneInstance& clone) {
    auto text = platform::read_whole_file(pid_record_path(clone));
    if (!text) return std::nullopt;
    auto record = pid_record_from_json(*text);
    if (!record) return std::nullopt;
    return *record;
}

// Every process the record tracks, oldest launch first.
std::vector<TrackedProcess> tracked_processes(const PidRecord& record) {
    std::vector<TrackedProcess> tracked = record.earlierProcesses;
    tracked.push_back({record.pid, record.startedAt});
    return tracked;
}

// The process while it still runs as the tracked one. One that has ended is
// collected when it is a child of ours, so no zombie outlives the look.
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

// The clone's lock, held while a launch or a stop reads the record, acts on
// what it says and writes it again, so that no launch is dropped from the
// record or wiped under its program by another launch or a stop. Nothing is
// held when the runtime folder is refused: no record is read or written there
// either, so the clone never reads as stopped and nothing is wiped.
Result<std::optional<platform::FileLock>> lock_clone(const CloneInstance& clone) {
    if (!platform::check_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Create))
        return std::optional<platform::FileLock>();
    auto lock = platform::lock_exclusive(clone_lock_path(clone), clone_lock_wait, 0600);
    if (!lock) {
        if (platform::is_lock_busy(lock.error()))
            return unexpected(CoreError::operation_failed(
                "Clone '" + clone.name + "' is busy: another launch or stop of it kept it locked for " +
                std::to_string(clone_lock_wait.count()) + " s"));
        return unexpected(CoreError::operation_failed("Clone '" + clone.name +
                                                      "' could not be locked: " + io_error_description(lock.error())));
    }
    return std::optional<platform::FileLock>(std::move(lock).value());
}

// Left by a delete while it holds the clone's lock, and kept as the lock file
// is: a launch that read the clone before the delete (and waited for the
// lock meanwhile, or read it without the store's lock) then finds it gone.
// Ids are never given again, so the mark never stands in another's way.
fs::path deleted_mark_path(const CloneInstance& clone) {
    return platform::runtime_records_folder() / (uuid_to_string(clone.id) + ".deleted");
}

// ---- launch ----

std::string launch_failure_text(const CloneInstance& clone, const LaunchPlan& plan, const IoError& error) {
    return "Failed to launch '" + clone.name + "' (" + plan.program + "): " + io_error_description(error);
}

platform::DetachedProcessRequest process_request(const LaunchPlan& plan) {
    platform::DetachedProcessRequest request;
    request.program = plan.program;
    request.arguments = plan.arguments;
    for (const EnvVarEntry& entry : plan.environment) request.environment.push_back({entry.key, entry.value});
    if (plan.workingDirectory) request.working_folder = fs::path(*plan.workingDirectory);
    return request;
}

// An application given by an absolute path must be there; a bare name is
// found through PATH when it starts, a web app's browser is not checked.
bool source_application_missing(const CloneInstance& clone, const LaunchPlan& plan) {
    if (clone.kind != CloneKind::AppInstance) return false;
    if (plan.program.find('\0') != std::string::npos) return false;  // refused by the start with its own reason
    const fs::path program(plan.program);
    return program.is_absolute() && !platform::exists_following_links(program);
}

// The names a clone's short temporary folder may have: the start of its id
// (hyphens left out), longer only while a shorter one is another's.
std::vector<std::string> short_temp_names(const CloneInstance& clone) {
    std::string id = uuid_to_string(clone.id);
    std::erase(id, '-');
    std::vector<std::string> names;
    for (std::size_t length = 8; length <= id.size(); ++length) names.push_back(id.substr(0, length));
    return names;
}

// The clone's temporary folder lies deep in its profile, too deep for the
// single-instance socket that Chromium-family, Electron and Qt programs
// make under it, so the program is handed a short folder of the clone's own
// instead. Without one the program gets the folder in the profile.
void hand_over_short_temp_folder(const CloneInstance& clone, LaunchPlan& plan) {
    if (!hands_temp_folder(plan, clone)) return;
    const auto claimed = platform::claim_short_temp_folder(short_temp_names(clone), uuid_to_string(clone.id));
    if (claimed && *claimed) name_temp_folder_as(plan, clone, (*claimed)->string());
}

void write_record(const CloneInstance& clone, const PidRecord& record) {
    if (!platform::check_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Create)) return;
    const fs::path path = pid_record_path(clone);
    ignore_failure(platform::replace_file(path, pid_record_to_json(record), 0600, fs::path(path.string() + ".tmp"),
                                          platform::Durability::ThisBoot),
                   "best effort: the clone runs without its record; it only reads as stopped");
}

// ---- stop ----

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
    // Sessions led by one of its tracked processes: their groups hold what
    // the process started and then left.
    std::vector<std::uint32_t> sessions;
    // False when the record names a process that may never be signalled
    // (init, ourselves): its "descendants" would be every process of the
    // system, so nothing of it is stopped and the stop reports the survivor.
    bool all_stoppable = true;
};

bool all_gone(const Stopping& stopping) {
    bool gone = true;
    // Every target is looked at, so each ended child of ours is collected.
    for (const Target& target : stopping.targets) gone = is_gone(target) && gone;
    return gone;
}

// Waits until every target of every clone is gone; false when some remain
// at the deadline.
bool wait_until_gone(const std::vector<Stopping>& stoppings, std::chrono::steady_clock::duration within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        bool gone = true;
        for (const Stopping& stopping : stoppings) gone = all_gone(stopping) && gone;
        if (gone) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// Each process is asked once, one by one: a program may take a second ask
// during its shutdown as an order to end at once (a browser then leaves its
// session marked as crashed), so the groups, whose members are all aimed at
// anyway, are only forced as a whole.
void ask_all(const std::vector<Stopping>& stoppings) {
    for (const Stopping& stopping : stoppings)
        for (const Target& target : stopping.targets)
            ignore_failure(platform::signal_process(target.pid, platform::StopSignal::Ask),
                           "the wait after it tells whether the process ended");
}

void force_all(const std::vector<Stopping>& stoppings) {
    for (const Stopping& stopping : stoppings) {
        for (const Target& target : stopping.targets)
            ignore_failure(platform::signal_process(target.pid, platform::StopSignal::Force),
                           "the wait after it tells whether the process ended");
        for (const std::uint32_t session : stopping.sessions)
            ignore_failure(platform::signal_process_group(session, platform::StopSignal::Force),
                           "the wait after it tells whether the group ended");
    }
}

// Aims the stop at the tracked processes that may be signalled, the groups
// of the sessions they lead, and every descendant of these. A group's members
// are aimed at one by one beside the group, so that what ignores the ask is
// forced even once the program that left it has ended.
void aim(Stopping& stopping, const std::vector<LiveProcess>& live,
         const std::vector<platform::ProcessSnapshot>& processes, const ChildrenOf& children) {
    std::vector<Target> roots;
    for (const LiveProcess& root : live) {
        if (!platform::may_signal_process(root.process.pid)) {
            stopping.all_stoppable = false;
            continue;
        }
        roots.push_back({root.process.pid, to_timestamp(root.process.started)});
        // A process inside someone else's session has no say over that
        // session's other processes.
        if (root.process.session == root.process.pid) stopping.sessions.push_back(root.process.session);
    }
    for (const platform::ProcessSnapshot& process : processes)
        if (std::find(stopping.sessions.begin(), stopping.sessions.end(), process.group) != stopping.sessions.end() &&
            platform::may_signal_process(process.pid) && !process.has_ended())
            roots.push_back({process.pid, to_timestamp(process.started)});
    stopping.targets = process_trees(roots, children);
}

// What outlived the ask, with what it started meanwhile, is forced to end.
// A session's group is forced only while a member lives: its id is then
// still that group's and no later process's.
void force_survivors(std::vector<Stopping>& stoppings) {
    const std::vector<platform::ProcessSnapshot> processes = platform::all_processes();
    const ChildrenOf children = children_of(processes);
    std::set<std::uint32_t> live_groups;
    for (const platform::ProcessSnapshot& process : processes)
        if (!process.has_ended()) live_groups.insert(process.group);
    for (Stopping& stopping : stoppings) {
        std::vector<Target> survivors;
        for (const Target& target : stopping.targets)
            if (!is_gone(target)) survivors.push_back(target);
        stopping.targets = process_trees(survivors, children);
        std::erase_if(stopping.sessions, [&](std::uint32_t session) { return !live_groups.contains(session); });
    }
    force_all(stoppings);
}

void remove_record(const CloneInstance& clone) {
    ignore_failure(platform::remove_entry(pid_record_path(clone)),
                   "best effort: a stale record names a process that is gone");
}

// An ephemeral clone's last run goes under the rules of a delete with data,
// the folders only the store knows included, with its short temporary folder.
Result<void> wipe_last_run(const CloneInstance& clone, const KeptFolderSource& kept_by_store) {
    std::vector<KeptFolder> kept;
    if (kept_by_store) {
        TRY_ASSIGN(kept, kept_by_store());
    }
    TRY(remove_profile_folder(clone, kept));
    return remove_short_temp_folder(clone);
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

// The stop of stop_clones, answering how each clone's stop ended, each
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

    std::vector<Stopping> stoppings;
    std::vector<std::vector<LiveProcess>> live;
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
        Observation observation = observe(clone);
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

    const std::vector<platform::ProcessSnapshot> processes = platform::all_processes();
    const ChildrenOf children = children_of(processes);
    for (std::size_t at = 0; at < stoppings.size(); ++at) aim(stoppings[at], live[at], processes, children);
    // Every clone is asked before the one wait, so that ending many costs
    // the wait of one.
    ask_all(stoppings);
    if (!wait_until_gone(stoppings, stop_ask_wait)) {
        force_survivors(stoppings);
        ignore_failure(wait_until_gone(stoppings, stop_wait), "each clone's own processes are looked at below");
    }
    for (const Stopping& stopping : stoppings) {
        // A process that outlived the stop keeps its record and its data.
        if (!all_gone(stopping) || !stopping.all_stoppable) {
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

Result<RuntimeStatus> launch_clone(const CloneInstance& clone, const KeptFolderSource& kept) {
    // Held until the record names the new process, so that the record read
    // here is the one on disk when it is written again.
    TRY_ASSIGN(const std::optional<platform::FileLock> held, lock_clone(clone));
    if (held && platform::read_entry(deleted_mark_path(clone), platform::Links::DoNotFollow))
        return unexpected(CoreError::clone_not_matched(uuid_to_string(clone.id)));
    // A running instance keeps its data; only a finished run's is wiped, and
    // a wipe that is refused or fails starts nothing on the last run's data.
    const Observation before = observe(clone);
    if (clone.eraseDataOnExit && before.presence == Presence::NotRunning) TRY(wipe_last_run(clone, kept));
    TRY(prepare_profile_folders(clone));
    LaunchPlan plan = build_launch_plan(clone);
    if (source_application_missing(clone, plan)) return unexpected(CoreError::source_app_not_found(plan.program));
    hand_over_short_temp_folder(clone, plan);

    auto pid = platform::start_detached_process(process_request(plan));
    if (!pid) return unexpected(CoreError::operation_failed(launch_failure_text(clone, plan, pid.error())));
    const auto process = platform::process_snapshot(*pid);
    const Timestamp started = process ? to_timestamp(process->started) : now_utc();
    // The processes of earlier launches stay tracked while they run: the new
    // one may only hand over to them and exit.
    PidRecord record{*pid, started, clone.profileDirectoryPath, plan.program, {}};
    for (const LiveProcess& earlier : before.live) record.earlierProcesses.push_back(earlier.tracked);
    write_record(clone, record);

    RuntimeStatus status;
    status.isRunning = true;
    status.pid = *pid;
    status.processCount = 1;
    status.startedAt = started;
    return status;
}

RuntimeStatus read_runtime_status(const CloneInstance& clone) {
    const Observation observation = observe(clone);
    if (observation.presence != Presence::Running) return not_running();
    const TrackedProcess& newest = observation.live.back().tracked;
    RuntimeStatus status;
    status.isRunning = true;
    status.pid = newest.pid;
    status.memoryBytes = platform::resident_memory_bytes(newest.pid).value_or(0);
    status.processCount = 1;
    status.startedAt = newest.startedAt;
    return status;
}

void mark_clone_deleted(const CloneInstance& clone) {
    // Without the runtime folder no launch is locked or tracked there either.
    if (!platform::check_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Create)) return;
    const fs::path path = deleted_mark_path(clone);
    ignore_failure(
        platform::replace_file(path, "", 0600, fs::path(path.string() + ".tmp"), platform::Durability::ThisBoot),
        "best effort: only a launch that read the clone before its delete may still start it");
}

void unmark_clone_deleted(const CloneInstance& clone) {
    ignore_failure(platform::remove_entry(deleted_mark_path(clone)),
                   "best effort: the clone then stays stored but cannot be launched");
}

std::vector<fs::path> short_temp_folders(const CloneInstance& clone) {
    std::vector<fs::path> folders;
    for (platform::ShortTempFolder& folder :
         platform::find_short_temp_folders(short_temp_names(clone), uuid_to_string(clone.id)))
        folders.push_back(std::move(folder.path));
    return folders;
}

Result<void> remove_short_temp_folder(const CloneInstance& clone) {
    const std::string owner = uuid_to_string(clone.id);
    for (const platform::ShortTempFolder& folder : platform::find_short_temp_folders(short_temp_names(clone), owner)) {
        TRY(remove_tree_no_follow(folder.path));
        TRY(platform::release_short_temp_name(folder.name, owner));
    }
    return {};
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
