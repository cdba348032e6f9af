#pragma once
// The small file that links a clone to the processes started for it. It
// lives in the private runtime folder, one file per clone, named by its id.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/text/timestamp.h"

namespace mirrovane::launcher {

// One started process: its id and the start time that tells it from a later
// process reusing the id.
struct TrackedProcess {
    std::uint32_t pid = 0;
    Timestamp startedAt;

    friend bool operator==(const TrackedProcess&, const TrackedProcess&) = default;
};

struct PidRecord {
    std::uint32_t pid = 0;
    // The process's start time as the kernel reports it: its identity, which
    // a later process reusing the id never carries.
    Timestamp startedAt;
    std::string profilePath;
    std::string executable;
    // Processes of earlier launches that still ran when this one started,
    // oldest first. A program started again while it runs may hand over to
    // its first instance and exit, so the first one must stay known.
    // Written only when there are any, so a record of one launch keeps the
    // form older programs read, without this key.
    std::vector<TrackedProcess> earlierProcesses;

    friend bool operator==(const PidRecord&, const PidRecord&) = default;
};

// <runtime records folder>/<clone id>.json
std::filesystem::path pid_record_path(const CloneInstance& clone);

// The stored layout: one key per line, two-space indent, no final line break.
std::string pid_record_to_json(const PidRecord& record);

// One object with pid, startedAt, profilePath, executable and an optional
// "earlierProcesses" (in any order, others skipped, none twice) or an array
// of those values in key order, then only white space.
Result<PidRecord> pid_record_from_json(std::string_view text);

}  // namespace mirrovane::launcher
