#include "core/launcher/clone_process.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/launcher/clone_lock.h"
#include "core/launcher/clone_stop.h"
#include "core/launcher/launch_plan.h"
#include "core/launcher/pid_record.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/short_temp_folders.h"
#include "core/launcher/tracked_processes.h"
#include "core/platform/entries.h"
#include "core/platform/file_lock.h"
#include "core/platform/files.h"
#include "core/platform/process.h"
#include "core/text/uuid.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

CoreError launch_failure(const CloneInstance& clone, const LaunchPlan& plan, const IoError& error) {
    return CoreError::operation_failed("Failed to launch '" + clone.name + "' (" + plan.program +
                                       "): " + io_error_description(error));
}

// A program that could not run leaves the record as the launch found it.
void take_back_record(const CloneInstance& clone, const Observation& before) {
    if (before.presence != Presence::Running) {
        remove_record(clone);
        return;
    }
    ignore_failure(write_record(clone, before.record),
                   "the process it names in excess has ended and counts for nothing");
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

}  // namespace

Result<RuntimeStatus> launch_clone(const CloneInstance& clone, const KeptFolderSource& kept) {
    // Held until the record names the new process, so that the record read
    // here is the one on disk when it is written again.
    TRY_ASSIGN(const platform::FileLock held, lock_clone(clone));
    if (clone_marked_deleted(clone)) return unexpected(CoreError::clone_not_matched(uuid_to_string(clone.id)));
    // A running instance keeps its data; only a finished run's is wiped, and
    // a wipe that is refused or fails starts nothing on the last run's data.
    // What a wipe would remove is worth a look at the whole session; a clone
    // that keeps its data gets the cheaper look that a status read gets.
    const Observation before = observe(clone, clone.eraseDataOnExit ? Reach::Session : Reach::Group);
    if (clone.eraseDataOnExit && before.presence == Presence::NotRunning) TRY(wipe_last_run(clone, kept));
    TRY(prepare_profile_folders(clone));
    LaunchPlan plan = build_launch_plan(clone);
    if (source_application_missing(clone, plan)) return unexpected(CoreError::source_app_not_found(plan.program));
    hand_over_short_temp_folder(clone, plan);

    // The program waits until its record is in place, so that a launch that
    // ends at any moment leaves either no program or a tracked one; a
    // record that cannot be written lets it end unrun.
    auto held_process = platform::start_held_process(process_request(plan));
    if (!held_process) return unexpected(launch_failure(clone, plan, held_process.error()));
    const std::uint32_t pid = held_process->pid();
    // Its start time, taken before it runs the program, is the one it keeps.
    const auto process = platform::process_snapshot(pid);
    const Timestamp started = process ? to_timestamp(process->started) : now_utc();
    // The processes of earlier launches stay tracked while they run: the new
    // one may only hand over to them and exit.
    PidRecord record{pid, started, clone.profileDirectoryPath, plan.program, {}};
    for (const LiveProcess& earlier : before.live) record.earlierProcesses.push_back(earlier.tracked);
    TRY(write_record(clone, record));
    if (auto released = held_process->release(); !released) {
        take_back_record(clone, before);
        return unexpected(launch_failure(clone, plan, released.error()));
    }

    RuntimeStatus status;
    status.isRunning = true;
    status.pid = pid;
    status.processCount = 1;
    status.startedAt = started;
    return status;
}

RuntimeStatus read_runtime_status(const CloneInstance& clone) {
    const Observation observation = observe(clone, Reach::Group);
    if (observation.presence != Presence::Running) return RuntimeStatus{};
    // Once the newest has ended, its id still names the group it left running.
    const LiveProcess& newest_live = observation.live.back();
    const TrackedProcess& newest = newest_live.tracked;
    RuntimeStatus status;
    status.isRunning = true;
    status.pid = newest.pid;
    if (newest_live.process) status.memoryBytes = platform::resident_memory_bytes(newest.pid).value_or(0);
    status.processCount = 1;
    status.startedAt = newest.startedAt;
    return status;
}

}  // namespace mirrovane::launcher
