#pragma once
// What the system says of the processes a clone's record tracks: which of
// them still run as the processes that were started.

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

// Reads the record and looks at each process it tracks; an ended child of
// ours among them is collected, so no zombie outlives the look.
Observation observe(const CloneInstance& clone);

}  // namespace mirrovane::launcher
