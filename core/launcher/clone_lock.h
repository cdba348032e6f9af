#pragma once
// A clone's files in the runtime folder besides its process record's codec:
// the lock a launch or a stop holds, the mark a delete leaves, and the
// record's reading and writing.

#include <filesystem>
#include <optional>

#include "core/launcher/pid_record.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/platform/file_lock.h"

namespace mirrovane::launcher {

// <runtime records folder>/<clone id>.lock: held by a launch or a stop of the
// clone while it reads, acts on and rewrites the record. The file stays when
// the lock is let go: removing it could let two holders lock two files.
std::filesystem::path clone_lock_path(const CloneInstance& clone);

// <runtime records folder>/<clone id>.deleted
std::filesystem::path deleted_mark_path(const CloneInstance& clone);

// Whether a delete of the clone has marked it and still runs. The mark of a
// writer that has ended is removed: its clone, when a caller found it in
// the store, outlived a delete that was killed.
bool clone_marked_deleted(const CloneInstance& clone);

// The runtime folder, made when missing, or OperationFailed ("Runtime folder
// '<path>' cannot be used: <why>") when it is a link, another user's, not a
// folder or not writable: what runs there could then be neither known nor
// recorded, so nothing may start, stop or go on the strength of it.
Result<void> use_runtime_folder();

// The clone's lock, held while a launch or a stop reads the record, acts on
// what it says and writes it again, so that no launch is dropped from the
// record or wiped under its program by another launch or a stop. Fails as
// use_runtime_folder does when the runtime folder cannot be used.
Result<platform::FileLock> lock_clone(const CloneInstance& clone);

// The record as stored; nothing when it is missing or unreadable.
std::optional<PidRecord> read_record(const CloneInstance& clone);

// A launch fails when its record cannot be written (OperationFailed), and
// nothing of its program may run: it would run untracked. Only while the
// clone's lock is held (see lock_clone).
Result<void> write_record(const CloneInstance& clone, const PidRecord& record);

void remove_record(const CloneInstance& clone);

}  // namespace mirrovane::launcher
