// Workspace groups: list, save, delete, and launching a group's members one
// after another with a pause.

#include <algorithm>
#include <thread>

#include "core/models/names.h"
#include "core/models/settings_json.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_change.h"
#include "core/storage/stored_clone_process.h"
#include "desktop/commands/command_families.h"
#include "desktop/commands/group_pause.h"

namespace mirrovane::commands {

namespace {

testing::PauseSleeper& pause_sleeper() {
    static testing::PauseSleeper sleeper;
    return sleeper;
}

void pause_for(std::chrono::milliseconds pause) {
    // An empty std::function tests false, which selects the real sleep.
    if (pause_sleeper()) pause_sleeper()(pause);
    else std::this_thread::sleep_for(pause);
}

std::chrono::milliseconds pause_of(const CloneWorkspaceGroup& group) {
    const auto longest = static_cast<std::uint64_t>(longest_group_pause.count());
    // The limit is applied while the value is still unsigned, so a huge stored delay cannot turn
    // negative in the signed milliseconds type. A delay of 1200 stays 1200 ms; 60000 becomes 5000
    // ms.
    return std::chrono::milliseconds(std::min(group.launchDelayMs, longest));
}

std::string respond_groups(const std::vector<CloneWorkspaceGroup>& groups) {
    return compact_json([&](json::Writer& writer) {
        writer.begin_array();
        for (const CloneWorkspaceGroup& group : groups) clone_workspace_group_to_json(group, writer);
        writer.end_array();
    });
}

// Starts one member; false when it could not be found or started.
bool launch_member(const std::filesystem::path& root, const Uuid& member) {
    return launch_stored_clone(root, uuid_to_string(member)).has_value();
}

}  // namespace

void testing::set_group_pause_sleeper(PauseSleeper sleeper) { pause_sleeper() = std::move(sleeper); }

CommandReply list_groups_cmd(const CommandArguments&) {
    TRY_ASSIGN(const std::vector<CloneWorkspaceGroup> groups, load_groups(data_root()));
    return respond_groups(groups);
}

CommandReply save_group_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const CloneWorkspaceGroup group, arguments.record("group", &clone_workspace_group_from_value));
    // The store change hands back the group list, which becomes the reply without another load.
    TRY_ASSIGN(const std::vector<CloneWorkspaceGroup> groups, store_put_group(data_root(), group));
    return respond_groups(groups);
}

CommandReply delete_group_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string text, arguments.text("id"));
    TRY_ASSIGN(const Uuid id, parse_required_uuid(text));
    TRY_ASSIGN(const std::vector<CloneWorkspaceGroup> groups, store_remove_group(data_root(), id));
    return respond_groups(groups);
}

// Launches the members in stored order on the calling thread and does not return until the last
// pause is over. With three members, one of them not found, and a stored delay of 60000, it pauses
// three times for 5 s and answers 2.
CommandReply launch_group_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string text, arguments.text("id"));
    TRY_ASSIGN(const Uuid id, parse_required_uuid(text));
    const std::filesystem::path root = data_root();
    // The groups are read once, so a change to the stored group during the launch does not alter
    // the members being started.
    TRY_ASSIGN(const std::vector<CloneWorkspaceGroup> groups, load_groups(root));
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& each) { return each.id == id; });
    // An unknown group fails before anything is started.
    if (group == groups.end()) return unexpected(CommandFailure("Workspace group not found"));
    const std::chrono::milliseconds pause = pause_of(*group);
    std::uint64_t started = 0;
    for (const Uuid& member : group->cloneIds) {
        // A member that fails is left out of the count and does not stop the rest. An id listed
        // twice is launched twice.
        if (launch_member(root, member)) ++started;
        // The pause follows every member, a skipped one and the last one too.
        if (group->launchDelayMs != 0) pause_for(pause);
    }
    // Plain decimal digits are already a valid JSON number, so no writer is needed.
    return std::to_string(started);
}

}  // namespace mirrovane::commands
