#pragma once
// Starting detached programs and asking the system about processes: their
// kernel start time (a process's identity), state, memory and descendants,
// and ending them. Process ids are 32-bit unsigned numbers throughout.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/platform/file_types.h"
#include "core/platform/platform.h"
#include "core/result.h"

namespace mirrovane::platform {

struct EnvironmentSetting {
    std::string name;
    std::string value;
};

// Sets a variable that only this process's own libraries are to read (a
// toolkit's choice): the programs this process starts inherit the value it
// had before, or none. The C library's environment is not safe to change
// while another thread may read it, so this is for the start of the
// program, before its first other thread.
void set_variable_for_this_process_only(const std::string& name, const std::string& value);

struct DetachedProcessRequest {
    std::string program;                 // a path, or a bare name looked up through PATH
    std::vector<std::string> arguments;  // after the program name
    // Set over the inherited environment (without this process's own
    // variables, see above), in order; a later setting replaces an earlier one
    // or an inherited variable of the same (case-sensitive) name.
    std::vector<EnvironmentSetting> environment;
    // Used only when it names an existing folder; otherwise the caller's.
    std::optional<std::filesystem::path> working_folder;
};

// Starts the program in a session of its own, with the null device on its
// standard streams and no other descriptor of ours, and returns its process
// id without waiting for it. A NUL byte in the program, an argument or an
// environment setting, and an environment name that is empty or holds "=",
// are refused before anything starts.
Expected<std::uint32_t, IoError> start_detached_process(const DetachedProcessRequest& request);

// A program started held: its process exists as the one that will run the
// program (the same process id and start time), but it runs nothing of the
// program until it is let go, so that the caller can first record the
// process somewhere durable. When the HeldProcess goes without being let
// go, or this process ends first, the held process ends without running
// anything of the program.
class HeldProcess {
public:
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    HeldProcess(HeldProcess&& other) noexcept;
    HeldProcess& operator=(HeldProcess&& other) noexcept;
    // Ends a process that was not let go, and collects it.
    ~HeldProcess();

    std::uint32_t pid() const { return pid_; }

    // Lets the process run the program and returns once it does, in the
    // session of its own, or with the reason it could not (the process then
    // collected), as start_detached_process would have failed.
    Expected<void, IoError> release();

private:
    friend Expected<HeldProcess, IoError> start_held_process(const DetachedProcessRequest&);
    HeldProcess(std::uint32_t pid, NativeHandle channel) : pid_(pid), channel_(channel) {}
    void end_unreleased() noexcept;

    std::uint32_t pid_ = 0;
    NativeHandle channel_ = no_native_handle;  // to the held process
};

// start_detached_process, held until released; the same refusals.
Expected<HeldProcess, IoError> start_held_process(const DetachedProcessRequest& request);

// The absolute path the program would be started from: a bare name through
// PATH, a relative path against the current folder.
Expected<std::filesystem::path, IoError> resolve_program(std::string_view program);

struct ProcessSnapshot {
    std::uint32_t pid = 0;
    std::uint32_t parent = 0;
    std::uint32_t group = 0;  // its process group
    std::uint32_t session = 0;
    char state = '?';  // the kernel's state letter; 'Z' and 'X' have ended
    // Boot time + start ticks: the same value for the life of the process,
    // and never the same for a later process that reuses its id.
    WallClock started;
    // The start time as the kernel counts it (clock ticks since boot): exact,
    // where `started` moves with the wall clock's steps.
    std::uint64_t start_ticks = 0;

    bool has_ended() const { return state == 'Z' || state == 'X'; }
};

// The process, or nothing when no process has this id.
std::optional<ProcessSnapshot> process_snapshot(std::uint32_t pid);

// Every process the system lists (those that vanish while listed are left out).
std::vector<ProcessSnapshot> all_processes();

// This process, with the start time that names it as it names any other.
std::optional<ProcessSnapshot> this_process();

// Whether any process is in the group, one that has ended and is not yet
// collected included. One system call that lists no process, so it costs
// next to nothing beside all_processes. False for ids no group can have (0,
// 1, beyond the kernel's range).
bool process_group_exists(std::uint32_t group);

// Resident memory in bytes, or nothing when the system reports none.
std::optional<std::uint64_t> resident_memory_bytes(std::uint32_t pid);

enum class Reaping {
    Reaped,        // a child of ours that had ended: its exit status is collected
    NotOurChild,   // nothing of ours to collect (another's process, or already collected)
    StillRunning,  // a child of ours that had not ended within the wait
};

// Collects the exit status of a child of ours that has ended, so it does not
// linger as a zombie, waiting up to `within` for one that is still ending: a
// multi-threaded program shows the ended state while its other threads exit,
// and cannot be collected until the last one is gone.
Reaping reap_child(std::uint32_t pid, std::chrono::milliseconds within);

// How a stop ends a process: first it asks (SIGTERM), so that the program
// may save what it holds and end as it would when quit; what is still there
// after a wait is forced (SIGKILL), which no program can refuse.
enum class StopSignal { Ask, Force };

// Sends `signal` to one process, or to every member of a process group.
// Refused (false, nothing sent) for ids 0 and 1, ids beyond the kernel's pid
// range, and this process itself or its own group.
bool signal_process(std::uint32_t pid, StopSignal signal);
bool signal_process_group(std::uint32_t group, StopSignal signal);

// Whether `signal_process` may ever signal this id.
bool may_signal_process(std::uint32_t pid);

}  // namespace mirrovane::platform
