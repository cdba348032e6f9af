#include "core/launcher/clone_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher/launch_plan.h"
#include "core/launcher/pid_record.h"
#include "core/launcher/profile_folders.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/process.h"
#include "core/platform/runtime_folder.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

// The kernel's boot time can move by a second when the clock is stepped, so
// the same process may read up to that much apart; a reused id is a later
// process and never lands this close.
constexpr std::int64_t start_time_tolerance_nanoseconds = 2'000'000'000;
constexpr auto stop_wait = std::chrono::seconds(5);

Timestamp to_timestamp(const platform::WallClock& clock) { return Timestamp{clock.seconds, clock.nanoseconds}; }

bool same_start(const Timestamp& kernel, const Timestamp& recorded) {
    const std::int64_t seconds = kernel.seconds - recorded.seconds;
    if (seconds > 3 || seconds < -3) return false;
    const std::int64_t nanoseconds = seconds * 1'000'000'000 + static_cast<std::int64_t>(kernel.nanoseconds) -
                                     static_cast<std::int64_t>(recorded.nanoseconds);
    return nanoseconds <= start_time_tolerance_nanoseconds && nanoseconds >= -start_time_tolerance_nanoseconds;
}

RuntimeStatus not_running() { return RuntimeStatus{}; }

// What is known about a clone's recorded process. Unknown: the runtime
// folder was refused (a link, another user's), so no record could be read
// and whether the clone runs cannot be told.
enum class Presence { Running, NotRunning, Unknown };

struct Observation {
    Presence presence = Presence::NotRunning;
    PidRecord record;
    platform::ProcessSnapshot process;
};

std::optional<PidRecord> read_record(const CloneInstance& clone) {
    auto text = platform::read_whole_file(pid_record_path(clone));
    if (!text) return std::nullopt;
    auto record = pid_record_from_json(*text);
    if (!record) return std::nullopt;
    return *record;
}

Observation observe(const CloneInstance& clone) {
    Observation observation;
    if (auto folder = platform::check_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Refuse);
        !folder) {
        observation.presence = platform::is_missing(folder.error()) ? Presence::NotRunning : Presence::Unknown;
        return observation;
    }
    auto record = read_record(clone);
    if (!record) return observation;
    observation.record = *record;
    auto process = platform::process_snapshot(record->pid);
    // Another process that reuses the id is never ours to report or reap.
    if (!process || !same_start(to_timestamp(process->started), record->startedAt)) return observation;
    observation.process = *process;
    if (process->has_ended()) {
        platform::reap_if_ended(record->pid);
        return observation;
    }
    observation.presence = Presence::Running;
    return observation;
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

// The process and all its descendants, collected before anything is
// signalled so that none is orphaned out of reach first.
std::vector<Target> process_tree(const platform::ProcessSnapshot& root) {
    std::multimap<std::uint32_t, platform::ProcessSnapshot> children;
    for (const platform::ProcessSnapshot& process : platform::all_processes())
        if (process.pid != root.pid) children.emplace(process.parent, process);
    std::vector<Target> tree{{root.pid, to_timestamp(root.started)}};
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next].pid);
        for (auto it = first; it != last; ++it) tree.push_back({it->second.pid, to_timestamp(it->second.started)});
    }
    return tree;
}

bool is_gone(const Target& target) {
    const auto process = platform::process_snapshot(target.pid);
    if (!process || !same_start(to_timestamp(process->started), target.started)) return true;
    if (process->has_ended()) {
        platform::reap_if_ended(target.pid);
        return true;
    }
    return false;
}

bool wait_until_gone(const std::vector<Target>& targets) {
    const auto deadline = std::chrono::steady_clock::now() + stop_wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        bool all_gone = true;
        for (const Target& target : targets) all_gone = is_gone(target) && all_gone;
        if (all_gone) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool end_process_tree(const platform::ProcessSnapshot& process) {
    // A record naming a process that may never be signalled (init, ourselves)
    // stops nothing: its "descendants" would be every process of the system.
    if (!platform::may_signal_process(process.pid)) return false;
    const std::vector<Target> targets = process_tree(process);
    for (const Target& target : targets)
        ignore_failure(platform::kill_process(target.pid), "the wait below tells whether the process ended");
    if (process.session != 0)
        ignore_failure(platform::kill_process_group(process.session), "the wait below tells whether the group ended");
    return wait_until_gone(targets);
}

void remove_record(const CloneInstance& clone) {
    ignore_failure(platform::remove_entry(pid_record_path(clone)),
                   "best effort: a stale record names a process that is gone");
}

void wipe_if_ephemeral(const CloneInstance& clone) {
    if (clone.eraseDataOnExit)
        ignore_failure(remove_profile_folder(clone), "best effort: the next launch wipes what is left");
}

}  // namespace

Result<RuntimeStatus> launch_clone(const CloneInstance& clone) {
    // A running instance keeps its data; only a finished run's is wiped.
    if (clone.eraseDataOnExit && observe(clone).presence == Presence::NotRunning)
        ignore_failure(remove_profile_folder(clone), "best effort: this run keeps what could not be wiped");
    TRY(prepare_profile_folders(clone));
    const LaunchPlan plan = build_launch_plan(clone);
    if (source_application_missing(clone, plan)) return unexpected(CoreError::source_app_not_found(plan.program));

    auto pid = platform::start_detached_process(process_request(plan));
    if (!pid) return unexpected(CoreError::operation_failed(launch_failure_text(clone, plan, pid.error())));
    const auto process = platform::process_snapshot(*pid);
    const Timestamp started = process ? to_timestamp(process->started) : now_utc();
    write_record(clone, PidRecord{*pid, started, clone.profileDirectoryPath, plan.program});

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
    RuntimeStatus status;
    status.isRunning = true;
    status.pid = observation.record.pid;
    status.memoryBytes = platform::resident_memory_bytes(observation.record.pid).value_or(0);
    status.processCount = 1;
    status.startedAt = observation.record.startedAt;
    return status;
}

bool stop_clone(const CloneInstance& clone) {
    const Observation observation = observe(clone);
    switch (observation.presence) {
        case Presence::Unknown: return false;
        case Presence::NotRunning:
            remove_record(clone);
            wipe_if_ephemeral(clone);
            return false;
        case Presence::Running: break;
    }
    // A process that outlived the kill keeps its record and its data.
    if (!end_process_tree(observation.process)) return false;
    remove_record(clone);
    wipe_if_ephemeral(clone);
    return true;
}

}  // namespace mirrovane::launcher
