#pragma once
// What the system says of the processes a clone's record tracks: which of
// them still run as the processes that were started, and what those that
// ended left running in the group and session they led.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/launcher/pid_record.h"
#include "core/models/clone_instance.h"
#include "core/platform/process.h"
#include "core/text/timestamp.h"

namespace mirrovane::launcher {

Timestamp to_timestamp(const platform::WallClock& clock);

// Whether a start time the kernel reports is the recorded one.
bool same_start(const Timestamp& kernel, const Timestamp& recorded);

// What is known about a clone's tracked processes. Unknown: the runtime
// folder was refused (a link, another user's), so no record could be read
// and whether the clone runs cannot be told.
enum class Presence { Running, NotRunning, Unknown };

// Every process of the system, listed when first asked for and then kept
// for the one look or stop it serves.
class ProcessListing {
public:
    const std::vector<platform::ProcessSnapshot>& processes();
    // The group of the process that lists: never a clone's, whose programs
    // run in sessions of their own, and never signalled by a stop.
    std::uint32_t own_group();

private:
    std::optional<std::vector<platform::ProcessSnapshot>> processes_;
    std::optional<std::uint32_t> own_group_;
};

// Whether a process that has not ended is in the group or the session with
// the id `leader`, this process's own group left out. A tracked process was
// started as the leader of both; while either has a member the kernel gives
// its id to no other process, so what is found there is the clone's.
bool holds_live_member(ProcessListing& listing, std::uint32_t leader);

// A tracked process of which something still runs.
struct LiveProcess {
    TrackedProcess tracked;
    // The process itself; nothing once it has ended and only what it left
    // in its group or session runs.
    std::optional<platform::ProcessSnapshot> process;
};

struct Observation {
    Presence presence = Presence::NotRunning;
    PidRecord record;
    std::vector<LiveProcess> live;  // oldest launch first
};

// How far a look goes for what a tracked process that ended left behind.
enum class Reach {
    // Its process group, through one system call that lists no process
    // unless the group has a member: cheap enough for every status read.
    // Not while the ended process itself lingers uncollected by its parent
    // (another process), as it then holds the group as a member too.
    Group,
    // Also the other groups of its session, which takes listing every
    // process.
    Session,
};

// Reads the record and looks at each process it tracks; an ended child of
// ours among them is collected, so no zombie outlives the look. `listing`
// is listed only when the look needs it.
Observation observe(const CloneInstance& clone, Reach reach, ProcessListing& listing);
Observation observe(const CloneInstance& clone, Reach reach);

}  // namespace mirrovane::launcher
