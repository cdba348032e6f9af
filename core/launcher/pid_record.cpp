#include "core/launcher/pid_record.h"

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/writer.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"

namespace mirrovane::launcher {

namespace {

constexpr auto pid_record_fields = json::describe_record<PidRecord>(
    "PidRecord",
    json::required<&PidRecord::pid>("pid"),
    json::required<&PidRecord::startedAt>("startedAt"),
    json::required<&PidRecord::profilePath>("profilePath"),
    json::required<&PidRecord::executable>("executable"));

}  // namespace

std::filesystem::path pid_record_path(const CloneInstance& clone) {
    return platform::runtime_records_folder() / (uuid_to_string(clone.id) + ".json");
}

std::string pid_record_to_json(const PidRecord& record) {
    json::Writer writer(json::Layout::Stored);
    json::write_record(writer, record, pid_record_fields);
    return writer.take();
}

Result<PidRecord> pid_record_from_json(std::string_view text) {
    json::Reader reader(text);
    auto record = json::read_record(reader, pid_record_fields);
    if (!record) return unexpected(CoreError(std::move(record).error()));
    if (auto finished = reader.finish(); !finished) return unexpected(CoreError(std::move(finished).error()));
    return std::move(record).value();
}

}  // namespace mirrovane::launcher
