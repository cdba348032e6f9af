// The clone list with live state, the status poll, one clone's sizes, the
// installed programs and the web-app presets. None of them writes a file.

#include <map>

#include "core/launcher/app_catalogue.h"
#include "core/launcher/clone_process.h"
#include "core/launcher/profile_trees.h"
#include "core/launcher/web_app_presets.h"
#include "core/models/names.h"
#include "core/models/status_json.h"
#include "core/platform/platform.h"
#include "core/storage/clone_store.h"
#include "desktop/commands/clone_view.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

namespace {

constexpr std::string_view application_version = MIRROVANE_VERSION;

}  // namespace

CommandReply get_app_meta(const CommandArguments&) {
    // Resolved once, so the settings are read from the same folder that the answer reports as
    // dataRoot.
    const std::filesystem::path root = data_root();
    // A broken settings file only costs the page the stored profiles root.
    const CloneSettings settings = settings_or_default(load_settings(root));
    return compact_json([&](json::Writer& writer) {
        writer.begin_object();
        writer.member_string("version", application_version);
        writer.member_string("os", platform::platform_word());
        writer.member_string("dataRoot", path_to_text(root));
        writer.member_string("defaultProfilesRoot", settings.defaultProfilesRoot);
        writer.end_object();
    });
}

// Unlike the status poll, this gathers everything a card shows: sizes, pin state and icon as well
// as the runtime status. A store that cannot be loaded fails the whole command, while an empty one
// answers an empty array.
CommandReply list_clones_enriched(const CommandArguments&) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(data_root()));
    // Measured for all clones in one call and handed to the views, which would otherwise each
    // measure their own. The loop below pairs the two lists by index, so this needs one breakdown
    // per clone, in the same order.
    const std::vector<StorageBreakdown> storages = launcher::storage_breakdowns(clones);
    std::vector<CloneView> views;
    views.reserve(clones.size());
    for (std::size_t index = 0; index < clones.size(); ++index)
        views.push_back(build_clone_view(clones[index], storages[index]));
    return respond_clone_views(views);
}

// Reads only the runtime status of each clone, leaving out the sizes and icons that make the full
// list costly. The answer is one object with a member per id.
CommandReply refresh_runtime_statuses(const CommandArguments&) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(data_root()));
    // Keyed by id text: of two clones with one id, the later one's status stays.
    std::map<std::string, RuntimeStatus> statuses;
    for (const CloneInstance& clone : clones) statuses[uuid_to_string(clone.id)] = launcher::read_runtime_status(clone);
    return compact_json([&](json::Writer& writer) {
        writer.begin_object();
        // The map iterates in id order, so the members do not follow the order of the store, and
        // no key is written twice.
        for (const auto& [id, status] : statuses) {
            writer.key(id);
            runtime_status_to_json(status, writer);
        }
        writer.end_object();
    });
}

// Measures a single clone anew, so the page can refresh one clone's sizes without asking for the
// whole list.
CommandReply get_storage_breakdown_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    return respond_storage_breakdown(launcher::storage_breakdown(clone));
}

CommandReply scan_installed_apps_cmd(const CommandArguments&) {
    // The scan finishes before any JSON is written; finding no programs gives an empty array, not
    // a failure.
    const std::vector<launcher::InstalledApp> apps = launcher::scan_installed_apps();
    return compact_json([&](json::Writer& writer) {
        writer.begin_array();
        for (const launcher::InstalledApp& app : apps) launcher::write_installed_app(writer, app);
        writer.end_array();
    });
}

// Needs neither arguments nor the clone store, so it has no failure path of its own.
CommandReply get_web_presets(const CommandArguments&) {
    const std::vector<launcher::WebAppPreset> presets = launcher::web_app_presets();
    return compact_json([&](json::Writer& writer) {
        writer.begin_array();
        for (const launcher::WebAppPreset& preset : presets) launcher::write_web_app_preset(writer, preset);
        writer.end_array();
    });
}

}  // namespace mirrovane::commands
