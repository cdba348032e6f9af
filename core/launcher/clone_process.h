#pragma once
// Starting a clone as a detached process, telling whether it still runs, and
// stopping it with everything it started. Nothing is kept in memory between
// calls: every result comes from the clone's process-id record and what the
// system reports about the recorded processes.
//
// Every process a clone was started as stays tracked until it ends: a launch
// while earlier ones run keeps them in the record beside the new one, since a
// program started again may hand over to its first instance and exit.
//
// One launch or stop of a clone runs at a time, across processes: each holds
// the clone's lock from its look at the record until it has written or
// removed it (a stop through its wipe, and through what a delete or a reset
// removes with it), and one that finds the lock taken waits for it (up to
// 10 s, else it fails as busy) and then looks afresh.

#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "core/launcher/profile_folders.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/status_records.h"

namespace mirrovane::launcher {

// Prepares the profile folders (an ephemeral clone's are wiped first unless
// one of its processes runs), starts the plan, its temporary folder handed
// over as a short folder of the clone's own, and writes the process-id record
// before the program runs. A runtime folder that cannot be used or a record
// that cannot be written fails the launch, and nothing runs. The wipe keeps what a delete
// with data keeps, `kept` adding the folders only the store knows (a caller
// that has a store hands them over; without them only the program's own are
// kept); a wipe that is refused or fails fails the launch, and nothing starts.
Result<RuntimeStatus> launch_clone(const CloneInstance& clone, const KeptFolderSource& kept);

// Running while any tracked process exists, has not ended and still carries
// its recorded start time, or has ended while its process group still has
// a member; the newest such process is reported. Never fails and changes
// nothing but collecting the exit status of ended children of ours.
RuntimeStatus read_runtime_status(const CloneInstance& clone);

// Ends every running tracked process, their descendants and the process
// group of each session one of them leads: they are asked to end (SIGTERM)
// and given a few seconds to, then whatever lives is forced (SIGKILL) and
// waited for (up to 5 s), our children among them collected. Only once all
// are gone are the record and an ephemeral clone's profile removed (as at a
// launch, keeping `kept`) and true returned. A clone that was not running
// returns false; its stale record goes. A clone whose lock stays taken is
// left alone and returns false.
bool stop_clone(const CloneInstance& clone, const KeptFolderSource& kept);

// What must happen once a clone is stopped and before anything of it may
// start again, such as removing its data.
using StoppedStep = std::function<Result<void>()>;

// stop_clone, then `step` with the clone's lock still held, so that a launch
// that comes meanwhile waits for the step and then starts afresh on what it
// left, never running on data the step removes. The step also runs when the
// clone was not running, and its result is the call's. A clone still running
// after the stop fails with OperationFailed ("Clone '<name>' is still running
// and could not be stopped"), one whose lock stays taken with the lock's
// error, and the step is then not run.
Result<void> stop_clone_then(const CloneInstance& clone, const KeptFolderSource& kept, const StoppedStep& step);

// From a delete's step on, a launch of the clone fails as not matched
// (CloneNotMatched with its id) and starts nothing, also one that read the
// clone before the delete (best effort: a mark that cannot be written is not).
// The mark names its writer and counts only while that writer runs, so a
// delete killed before it removed the clone from the store strands nothing;
// once the store no longer holds the clone, the delete makes the mark count
// for good. A delete that keeps the clone stored after all takes it back.
void mark_clone_deleted(const CloneInstance& clone);
void mark_clone_deleted_for_good(const CloneInstance& clone);
void unmark_clone_deleted(const CloneInstance& clone);

// The clone's short temporary folders: its one, or none (an older run may
// have left it a second).
std::vector<std::filesystem::path> short_temp_folders(const CloneInstance& clone);

// stop_clone for each of the clones, returned in their order, `kept` holding
// each one's kept folders in the same order. Every running one is asked to
// end before the one wait, so that ending many costs the wait of one.
std::vector<bool> stop_clones(std::span<const CloneInstance> clones, std::span<const KeptFolderSource> kept);

// Removes the clone's short temporary folder (never following a link out of
// it), wherever its profile data is wiped; nothing there is success.
Result<void> remove_short_temp_folder(const CloneInstance& clone);

}  // namespace mirrovane::launcher
