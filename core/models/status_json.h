#pragma once
// JSON forms of what the core reports about a clone, written only (compact in
// command answers; the writer's layout decides). Every key is written, none
// as null, in declaration order.

#include <vector>

#include "core/json/writer.h"
#include "core/models/status_records.h"

namespace mirrovane {

void runtime_status_to_json(const RuntimeStatus& status, json::Writer& writer);
void storage_breakdown_to_json(const StorageBreakdown& breakdown, json::Writer& writer);
// An array with one object per issue; the caller writes the member key first.
void doctor_issues_to_json(const std::vector<DoctorIssue>& issues, json::Writer& writer);

}  // namespace mirrovane
