#pragma once
// Starting a clone as a detached process, telling whether that process still
// runs, and stopping it with everything it started. Nothing is kept in memory
// between calls: every answer comes from the clone's process-id record and
// what the system reports about the recorded process.

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/status_records.h"

namespace mirrovane::launcher {

// Prepares the profile folders (an ephemeral clone's are wiped first unless
// it is running), starts the plan and writes the process-id record (a record
// that cannot be written does not fail the launch).
Result<RuntimeStatus> launch_clone(const CloneInstance& clone);

// Running only while the recorded process exists, has not ended and still
// carries the recorded start time; never fails and changes nothing but
// collecting the exit status of an ended child of ours.
RuntimeStatus read_runtime_status(const CloneInstance& clone);

// Ends the running recorded process, its descendants and its session's
// process group, and waits (up to 5 s) for them to be gone. Only then are the
// record and an ephemeral clone's profile removed and the answer true. A
// clone that was not running answers false; its stale record goes.
bool stop_clone(const CloneInstance& clone);

}  // namespace mirrovane::launcher
