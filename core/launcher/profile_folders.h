#pragma once
// A clone's profile folder: the fixed folder set the launch plan points the
// program at, the links from its private Home back to chosen entries of the
// person's real home, and removal under a safety rule that never follows a
// link out of the tree.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/sub_records.h"
#include "core/platform/entries.h"

namespace mirrovane::launcher {

// The folder set by role, joined onto the profile folder exactly as stored:
// the launch plan points the program at these.
struct ProfileFolders {
    std::filesystem::path root, user_data, home, config, data, state, cache, roaming, local, temp;
};
ProfileFolders profile_folders_of(const std::string& profile_directory);

// The folders of the set, in creation order.
std::vector<std::filesystem::path> profile_folder_set(const std::string& profile_directory);

// The names to link from the real home into the clone's Home, in fixed order.
std::vector<std::string> shared_home_entries(const SymlinkShareOptions& options);

// The link test: a symbolic link, or a folder where another mount begins
// (the counterpart of a junction). Such an entry is never entered.
bool counts_as_link(const platform::EntryStatus& entry);

// Creates the folder set (each with missing parents; existing ones are fine)
// and adds the missing shared links. Only a folder that cannot be made is an
// error; links that cannot be made are left out.
Result<void> prepare_profile_folders(const CloneInstance& clone);

// A folder that no profile removal may take, nor any folder holding it,
// with the words that name it in the refusal ("the icons folder"). Another
// clone's profile folder keeps what lies inside it too: part of that
// clone's data is no folder of the clone at hand.
struct KeptFolder {
    std::filesystem::path path;
    std::string role;
    bool inside_kept_too = false;
};

// The kept folders only the store knows (its own folders, the profiles root
// its settings name, the other clones' profile folders), asked for only when
// a profile is about to be removed, so that a launch that wipes nothing
// reads no more of the store. An empty source adds none.
using KeptFolderSource = std::function<Result<std::vector<KeptFolder>>()>;

// What a folder named by hand or in the settings is chosen as.
enum class ChosenFolder { ProfileFolder, ProfilesRoot };

// Removes the clone's profile folder, refusing (UnsafePathOperation with the
// stored text) a blank path, one without a parent, the user's home or any
// folder above it, the data root, the profiles root itself and any path of
// fewer than three components. The path is normalised lexically ("." and
// "..") before the rules. Then a folder that is or holds the data root, the
// default profiles root, the launcher-entry folder, the user's configuration
// folder ($XDG_CONFIG_HOME), the runtime folder ($XDG_RUNTIME_DIR) or one of
// `kept` (the store's own folders and other clones' profiles, which only the
// caller knows), or that lies inside a kept folder that keeps its inside, is
// refused as a failed operation naming what it takes. Every comparison is
// made on the texts and again with links resolved on both sides, as far as
// the folders exist. A missing folder is success; a failure names the path
// that could not be removed.
Result<void> remove_profile_folder(const CloneInstance& clone, const std::vector<KeptFolder>& kept = {});

// The rules of remove_profile_folder alone, whether or not the folder exists
// yet: its refusals, a kept folder's worded "Profile folder '<path>'
// <refusal>: it is or holds …" (or "it lies inside …").
Result<void> check_profile_folder_removal(const CloneInstance& clone, const std::vector<KeptFolder>& kept,
                                          std::string_view refusal);

// Why `folder` can never be chosen as `use`, in the words that end a
// refusal ("it is not an absolute path"): it is not absolute, or every
// removal keeps it (the file system's root, the home and the folders above
// it, the data root, the XDG folders, the launcher-entry folder and `kept`);
// a profile folder must also lie below the root's own folders and be none
// of the default profiles root. Nothing when it may be chosen.
std::optional<std::string> never_chosen_reason(const std::string& folder, ChosenFolder use,
                                               const std::vector<KeptFolder>& kept);

// The names directly inside the profile folder that are not the program's
// own folder set (sorted); none for a missing folder.
Result<std::vector<std::string>> foreign_profile_entries(const std::string& profile_directory);

// Removes the tree at `path` without following links: a link (or mount
// point) is removed itself, never entered; a missing path is success. Each
// folder of the tree is made writable for its owner before its entries go
// (programs leave read-only folders, such as a module cache), never one
// outside the tree. A failure is an IO error naming the path it could not
// remove.
Result<void> remove_tree_no_follow(const std::filesystem::path& path);

}  // namespace mirrovane::launcher
