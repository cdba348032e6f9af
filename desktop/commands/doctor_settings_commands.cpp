// The doctor's checks and its repair, and the application settings.

#include "core/models/names.h"
#include "core/models/settings_json.h"
#include "core/models/status_json.h"
#include "core/storage/clone_store.h"
#include "core/storage/doctor.h"
#include "core/storage/store_change.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

namespace {

std::string respond_settings(const CloneSettings& settings) {
    return compact_json([&](json::Writer& writer) { clone_settings_to_json(settings, writer); });
}

}  // namespace

CommandReply run_doctor_cmd(const CommandArguments&) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(data_root()));
    const std::vector<DoctorIssue> issues = run_doctor_checks(clones);
    return compact_json([&](json::Writer& writer) {
        writer.begin_object();
        writer.member_unsigned("cloneCount", clones.size());
        writer.key("issues");
        doctor_issues_to_json(issues, writer);
        writer.end_object();
    });
}

CommandReply get_settings_cmd(const CommandArguments&) {
    TRY_ASSIGN(const CloneSettings settings, load_settings(data_root()));
    return respond_settings(settings);
}

CommandReply save_settings_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const CloneSettings settings, arguments.record("settings", &clone_settings_from_value));
    TRY(store_replace_settings(data_root(), settings));
    return respond_settings(settings);
}

}  // namespace mirrovane::commands
