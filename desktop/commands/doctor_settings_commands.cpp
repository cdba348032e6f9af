// The doctor's checks and its repair, and the application settings.

#include <algorithm>
#include <set>

#include "core/models/names.h"
#include "core/models/settings_json.h"
#include "core/models/status_json.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "core/storage/doctor.h"
#include "core/storage/store_change.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

namespace {

std::string respond_settings(const CloneSettings& settings) {
    return compact_json([&](json::Writer& writer) { clone_settings_to_json(settings, writer); });
}

// Rebuilds each clone with a warning once, in the order of its first
// warning; errors alone are never acted on. Rebuild failures are dropped:
// their issues simply remain.
std::uint64_t rebuild_clones_with_warnings(const std::filesystem::path& root, const std::vector<CloneInstance>& clones,
                                           const std::vector<DoctorIssue>& issues) {
    // Ids already dealt with. An id enters before its lookup and rebuild, so a clone whose rebuild
    // fails is not tried again for its next warning.
    std::set<Uuid> handled;
    std::uint64_t fixed = 0;
    for (const DoctorIssue& issue : issues) {
        if (issue.severity != doctor_warning) continue;
        // insert reports false for an id already present. Warnings for A, B, A therefore rebuild
        // A, then B, and skip the third.
        if (!handled.insert(issue.cloneId).second) continue;
        const auto clone = std::find_if(clones.begin(), clones.end(),
                                        [&](const CloneInstance& each) { return each.id == issue.cloneId; });
        // An issue may name an id that is not in the loaded list; there is nothing to rebuild for
        // it.
        if (clone == clones.end()) continue;
        // The false is the reset argument, so a repair does not ask for the clone's data to be
        // reset. The count is of clones rebuilt, not of issues resolved.
        if (update_and_rebuild_clone(root, *clone, false)) ++fixed;
    }
    return fixed;
}

}  // namespace

CommandReply run_doctor_cmd(const CommandArguments&) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(data_root()));
    const std::vector<DoctorIssue> issues = run_doctor_checks(clones);
    return compact_json([&](json::Writer& writer) {
        writer.begin_object();
        // Counts every loaded clone, with or without issues.
        writer.member_unsigned("cloneCount", clones.size());
        writer.key("issues");
        doctor_issues_to_json(issues, writer);
        writer.end_object();
    });
}

// Runs the checks twice: once to choose what to rebuild, and again afterwards to report what is
// left.
CommandReply doctor_autofix_cmd(const CommandArguments&) {
    const std::filesystem::path root = data_root();
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(root));
    const std::uint64_t fixed = rebuild_clones_with_warnings(root, clones, run_doctor_checks(clones));
    // The first list holds the records as they were before the rebuilds, so the second check needs
    // a fresh load. If this load fails the command answers an error, although the rebuilds have
    // already been made.
    TRY_ASSIGN(const std::vector<CloneInstance> rebuilt, load_clones(root));
    const std::vector<DoctorIssue> remaining = run_doctor_checks(rebuilt);
    return compact_json([&](json::Writer& writer) {
        writer.begin_object();
        writer.member_unsigned("fixedCount", fixed);
        writer.key("remainingIssues");
        doctor_issues_to_json(remaining, writer);
        writer.end_object();
    });
}

CommandReply get_settings_cmd(const CommandArguments&) {
    TRY_ASSIGN(const CloneSettings settings, load_settings(data_root()));
    return respond_settings(settings);
}

CommandReply save_settings_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const CloneSettings settings, arguments.record("settings", &clone_settings_from_value));
    // New clones' folders are made under the profiles root and stored as
    // made: a relative one would be found in a different place by each
    // process that reads them.
    if (auto refused =
            refused_argument(arguments, "settings", check_profiles_root(data_root(), settings.defaultProfilesRoot)))
        return unexpected(*refused);
    TRY(store_replace_settings(data_root(), settings));
    return respond_settings(settings);
}

}  // namespace mirrovane::commands
