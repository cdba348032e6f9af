#include "core/launcher/pid_record.h"

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/writer.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"

namespace mirrovane {

namespace {

constexpr auto tracked_process_fields = json::describe_record<launcher::TrackedProcess>(
    "TrackedProcess", json::required<&launcher::TrackedProcess::pid>("pid"),
    json::required<&launcher::TrackedProcess::startedAt>("startedAt"));

}  // namespace

template <>
struct json::Codec<launcher::TrackedProcess> : json::DescribedCodec<tracked_process_fields> {};

namespace launcher {

namespace {

constexpr auto pid_record_fields = json::describe_record<PidRecord>(
    "PidRecord", json::required<&PidRecord::pid>("pid"), json::required<&PidRecord::startedAt>("startedAt"),
    json::required<&PidRecord::profilePath>("profilePath"), json::required<&PidRecord::executable>("executable"),
    json::with_default<&PidRecord::earlierProcesses>("earlierProcesses"));

// The same record without its optional last member, for writing a record
// that has no earlier processes.
constexpr auto single_launch_fields = json::describe_record<PidRecord>(
    "PidRecord", json::required<&PidRecord::pid>("pid"), json::required<&PidRecord::startedAt>("startedAt"),
    json::required<&PidRecord::profilePath>("profilePath"), json::required<&PidRecord::executable>("executable"));

}  // namespace

std::filesystem::path pid_record_path(const CloneInstance& clone) {
    return platform::runtime_records_folder() / (uuid_to_string(clone.id) + ".json");
}

std::string pid_record_to_json(const PidRecord& record) {
    json::Writer writer(json::Layout::Stored);
    if (record.earlierProcesses.empty()) json::write_record(writer, record, single_launch_fields);
    else json::write_record(writer, record, pid_record_fields);
    return writer.take();
}

Result<PidRecord> pid_record_from_json(std::string_view text) {
    json::Reader reader(text);
    auto record = json::read_record(reader, pid_record_fields);
    if (!record) return unexpected(CoreError(std::move(record).error()));
    if (auto finished = reader.finish(); !finished) return unexpected(CoreError(std::move(finished).error()));
    return std::move(record).value();
}

}  // namespace launcher
}  // namespace mirrovane
