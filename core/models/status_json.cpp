/*
 * Writes status reports as JSON: the running state of a clone, its storage use and a list of
 * detected issues. Each record has a table pairing keys with members, and the generic record
 * writer walks it. Nothing here reads these forms back, and the functions only append to the
 * writer they are given.
 */
#include "core/models/status_json.h"

#include "core/json/record.h"

namespace mirrovane {

namespace {

using json::required;

// Output only: the tables are used for writing, so every field counts as required.
constexpr auto runtime_status_fields = json::describe_record<RuntimeStatus>(
    "RuntimeStatus", required<&RuntimeStatus::isRunning>("isRunning"), required<&RuntimeStatus::pid>("pid"),
    required<&RuntimeStatus::memoryBytes>("memoryBytes"), required<&RuntimeStatus::processCount>("processCount"),
    required<&RuntimeStatus::startedAt>("startedAt"));

// The total is written as the record holds it and is not added up here, so whoever fills the
// record must keep it in step with the parts.
constexpr auto storage_breakdown_fields = json::describe_record<StorageBreakdown>(
    "StorageBreakdown", required<&StorageBreakdown::shortcutBytes>("shortcutBytes"),
    required<&StorageBreakdown::profileDataBytes>("profileDataBytes"),
    required<&StorageBreakdown::iconBytes>("iconBytes"),
    required<&StorageBreakdown::profileFileCount>("profileFileCount"),
    required<&StorageBreakdown::shortcutExists>("shortcutExists"),
    required<&StorageBreakdown::profileExists>("profileExists"), required<&StorageBreakdown::totalBytes>("totalBytes"));

// Describes a single issue; doctor_issues_to_json applies it to each element of its list.
constexpr auto doctor_issue_fields = json::describe_record<DoctorIssue>(
    "DoctorIssue", required<&DoctorIssue::cloneId>("cloneId"), required<&DoctorIssue::cloneName>("cloneName"),
    required<&DoctorIssue::severity>("severity"), required<&DoctorIssue::message>("message"));

}  // namespace

void runtime_status_to_json(const RuntimeStatus& status, json::Writer& writer) {
    json::write_record(writer, status, runtime_status_fields);
}

void storage_breakdown_to_json(const StorageBreakdown& breakdown, json::Writer& writer) {
    json::write_record(writer, breakdown, storage_breakdown_fields);
}

// Writes the array by hand around the records. An empty list still gives an empty array, so the
// receiver gets a list in either case, and the issues keep the order of the vector.
void doctor_issues_to_json(const std::vector<DoctorIssue>& issues, json::Writer& writer) {
    writer.begin_array();
    for (const DoctorIssue& issue : issues) json::write_record(writer, issue, doctor_issue_fields);
    writer.end_array();
}

}  // namespace mirrovane
