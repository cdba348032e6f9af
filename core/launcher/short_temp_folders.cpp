/*
 * Derives candidate folder names from a clone's id and passes them, with the full id as owner, to
 * the platform's claim, find and release calls, so launch, cache cleaning and removal all work
 * from the same list.
 */
#include "core/launcher/short_temp_folders.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/launcher/profile_folders.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

// The names a clone's short temporary folder may have: the start of its id
// (hyphens left out), longer only while a shorter one is another's.
std::vector<std::string> short_temp_names(const CloneInstance& clone) {
    std::string id = uuid_to_string(clone.id);
    std::erase(id, '-');
    std::vector<std::string> names;
    // Shortest first: an id of 32 hex digits gives 25 names, from 8 digits up to all 32.
    for (std::size_t length = 8; length <= id.size(); ++length) names.push_back(id.substr(0, length));
    return names;
}

}  // namespace

void hand_over_short_temp_folder(const CloneInstance& clone, LaunchPlan& plan) {
    if (!hands_temp_folder(plan, clone)) return;
    // A failed claim and one that yields no folder both leave the plan unchanged.
    const auto claimed = platform::claim_short_temp_folder(short_temp_names(clone), uuid_to_string(clone.id));
    if (claimed && *claimed) name_temp_folder_as(plan, clone, (*claimed)->string());
}

std::vector<fs::path> short_temp_folders(const CloneInstance& clone) {
    std::vector<fs::path> folders;
    for (platform::ShortTempFolder& folder :
         platform::find_short_temp_folders(short_temp_names(clone), uuid_to_string(clone.id)))
        folders.push_back(std::move(folder.path));
    return folders;
}

Result<void> remove_short_temp_folder(const CloneInstance& clone) {
    const std::string owner = uuid_to_string(clone.id);
    for (const platform::ShortTempFolder& folder : platform::find_short_temp_folders(short_temp_names(clone), owner)) {
        // The name is released only once its folder is removed; a failed removal returns first,
        // leaving this name unreleased and later folders untouched.
        TRY(remove_tree_no_follow(folder.path));
        TRY(platform::release_short_temp_name(folder.name, owner));
    }
    return {};
}

}  // namespace mirrovane::launcher
