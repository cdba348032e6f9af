#pragma once
// The doctor: what is missing or inconsistent for each clone, on disk or in
// its settings. It only asks the file system for metadata (a few queries
// per clone), reads no file content and changes nothing.

#include <string_view>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/status_records.h"

namespace mirrovane {

inline constexpr std::string_view doctor_error = "error";      // the clone cannot launch as stored
inline constexpr std::string_view doctor_warning = "warning";  // a rebuild recreates it, or the user must look

// Issues grouped by clone in list order, and within a clone in check order:
// address or program, shortcut, icons, profile folder, proxy. Never fails: a
// metadata query that fails for any reason is a finding.
std::vector<DoctorIssue> run_doctor_checks(const std::vector<CloneInstance>& clones);

}  // namespace mirrovane
