#include "core/storage/clone_lifecycle.h"

#include <string>
#include <vector>

#include "core/icon/clone_icon.h"
#include "core/launcher/clone_lock.h"
#include "core/launcher/clone_process.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/profile_trees.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/storage/clone_store.h"
#include "core/storage/create_clone.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"
#include "core/storage/stored_clone_process.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

CoreError not_matched(const Uuid& id) { return CoreError::clone_not_matched(uuid_to_string(id)); }

Result<void> remove_profile_data(const fs::path& root, const CloneInstance& clone) {
    TRY_ASSIGN(const std::vector<launcher::KeptFolder> kept, store_kept_folders(root, clone));
    return launcher::remove_profile_folder(clone, kept);
}

Result<std::vector<launcher::KeptFolder>> kept_folders_beside(const fs::path& root, const Uuid& id) {
    std::vector<launcher::KeptFolder> kept{{root, "the data root"},
                                           {root / store::icons_folder_name, "the icons folder"}};
    const CloneSettings settings = settings_or_default(load_settings(root));
    kept.push_back({fs::path(settings.defaultProfilesRoot), "the profiles root set in settings"});
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(root));
    for (const CloneInstance& other : clones)
        if (other.id != id)
            kept.push_back(
                {fs::path(other.profileDirectoryPath), "the profile folder of clone '" + other.name + "'", true});
    return kept;
}

// The store's own folders, which no clone's folder may be or hold.
std::vector<launcher::KeptFolder> store_folders(const fs::path& root) {
    return {{root, "the data root"}, {root / store::icons_folder_name, "the icons folder"}};
}

Result<void> refuse_chosen(std::string_view what, const std::string& folder, launcher::ChosenFolder use,
                           const std::vector<launcher::KeptFolder>& kept) {
    const auto reason = launcher::never_chosen_reason(folder, use, kept);
    if (!reason) return {};
    return unexpected(CoreError::operation_failed(std::string(what) + " '" + folder + "' was refused: " + *reason));
}

std::string duplicate_badge(const std::string& badge) {
    // A clone without a badge gets a copy without one, instead of a lone "2".
    if (badge.empty()) return badge;
    // Cutting to 6 scalars leaves room for the mark: "AB" becomes "AB2", and "ABCDEFGH" becomes
    // "ABCDEF2".
    return text::take_scalars(badge, 6) + "2";
}

}  // namespace

Result<std::vector<launcher::KeptFolder>> store_kept_folders(const fs::path& root, const CloneInstance& clone) {
    return kept_folders_beside(root, clone.id);
}

Result<void> check_chosen_profile_folder(const fs::path& root, const std::string& folder) {
    std::vector<launcher::KeptFolder> kept = store_folders(root);
    const CloneSettings settings = settings_or_default(load_settings(root));
    kept.push_back({fs::path(settings.defaultProfilesRoot), "the profiles root set in settings"});
    return refuse_chosen("Profile folder", folder, launcher::ChosenFolder::ProfileFolder, kept);
}

Result<void> check_profiles_root(const fs::path& root, const std::string& folder) {
    return refuse_chosen("Profiles root", folder, launcher::ChosenFolder::ProfilesRoot, store_folders(root));
}

bool wipes_a_new_folder(const CloneInstance& original, const CloneInstance& edited) {
    if (!edited.eraseDataOnExit) return false;
    return !original.eraseDataOnExit || original.profileDirectoryPath != edited.profileDirectoryPath;
}

Result<void> check_ephemeral_profile_folder(const fs::path& root, const CloneInstance& clone) {
    constexpr std::string_view refusal = "cannot be wiped as an ephemeral clone's";
    TRY_ASSIGN(const std::vector<launcher::KeptFolder> kept, store_kept_folders(root, clone));
    TRY(launcher::check_profile_folder_removal(clone, kept, refusal));
    TRY_ASSIGN(const std::vector<std::string> foreign, launcher::foreign_profile_entries(clone.profileDirectoryPath));
    if (foreign.empty()) return {};
    std::string held;
    for (const std::string& name : foreign) held += (held.empty() ? "'" : ", '") + name + "'";
    return unexpected(CoreError::operation_failed("Profile folder '" + clone.profileDirectoryPath + "' " +
                                                  std::string(refusal) + ": it holds " + held));
}

Result<CloneInstance> update_and_rebuild_clone(const fs::path& root, CloneInstance edited, bool reset_data) {
    TRY_ASSIGN(const CloneInstance original, find_clone(root, uuid_to_string(edited.id)));
    edited.name = sanitize_display_name(edited.name);
    if (edited.kind == CloneKind::WebApp && edited.webUrl) {
        TRY_ASSIGN(std::string url, normalize_web_url(*edited.webUrl));
        edited.webUrl = std::move(url);
    }
    if (original.profileDirectoryPath != edited.profileDirectoryPath)
        TRY(check_chosen_profile_folder(root, edited.profileDirectoryPath));
    if (wipes_a_new_folder(original, edited)) TRY(check_ephemeral_profile_folder(root, edited));
    // The data goes, and the folders are made afresh, while the stop still
    // holds the clone's lock: a launch that comes meanwhile then starts on
    // the fresh folders, never on ones being removed or made (an ephemeral
    // clone's launch wipes them). A clone whose process outlived its stop
    // keeps its data.
    if (reset_data) {
        TRY(stop_stored_clone_then(root, original, [&]() -> Result<void> {
            TRY(remove_profile_data(root, edited));
            TRY(launcher::remove_short_temp_folder(original));
            return launcher::prepare_profile_folders(edited);
        }));
    } else {
        TRY(launcher::prepare_profile_folders(edited));
    }
    TRY(icon::render_clone_icon(edited.kind, edited.name, edited.iconStyle, fs::path(edited.iconPngPath),
                                fs::path(edited.iconIcoPath)));
    if (original.name != edited.name) {
        launcher::remove_clone_shortcuts(original);
        const auto menu_path = launcher::start_menu_shortcut_path(edited);
        edited.shortcutPath = menu_path ? path_to_text(*menu_path) : std::string();
    }
    const CloneSettings settings = settings_or_default(load_settings(root));
    TRY_ASSIGN(const fs::path shortcut, launcher::write_clone_shortcuts(edited, settings.defaultCreateDesktopShortcut));
    edited.shortcutPath = path_to_text(shortcut);
    if (original.shortcutPath != edited.shortcutPath) launcher::follow_renamed_entry_in_dock(original, edited);
    return store_replace_clone(root, edited, not_matched(edited.id));
}

// Only builds the request and touches no files. Most settings carry over from the source, while
// the name, the badge and the profile folder are made its own: "Mail" becomes "Mail (Copy)".
CloneCreateSpec duplicate_request(const CloneInstance& source, const CloneSettings& settings) {
    CloneCreateSpec request;
    request.kind = source.kind;
    request.name = source.name + " (Copy)";
    request.sourceAppPath = source.sourceAppPath;
    request.sourceAppName = source.sourceAppName;
    request.webUrl = source.webUrl;
    request.strategy = source.strategy;
    // The copy gets a default profile folder of its own even when the source
    // has a folder chosen by hand.
    request.customProfileDirectory = std::nullopt;
    request.iconStyle = source.iconStyle;
    request.iconStyle.badgeText = duplicate_badge(source.iconStyle.badgeText);
    request.appearance = source.appearance;
    request.isolateHomeAndKeyring = source.isolateHomeAndKeyring;
    request.shareVscodeExtensions = source.shareVscodeExtensions;
    request.eraseDataOnExit = source.eraseDataOnExit;
    request.launchAtStartup = source.launchAtStartup;
    request.customArguments = source.customArguments;
    request.environmentVariables = source.environmentVariables;
    request.symlinkShare = source.symlinkShare;
    request.proxy = source.proxy;
    request.notes = source.notes;
    // The dock and desktop choices come from the current settings, not from what the source clone
    // was created with.
    request.addToDockOrTaskbar = settings.defaultAddToDockOrTaskbar;
    request.createDesktopShortcut = settings.defaultCreateDesktopShortcut;
    return request;
}

Result<CloneInstance> duplicate_clone_record(const fs::path& root, const Uuid& id, bool copy_data) {
    TRY_ASSIGN(const CloneInstance source, find_clone(root, uuid_to_string(id)));
    const CloneSettings settings = settings_or_default(load_settings(root));
    // The data is copied while the copy is still unfinished, so a duplicate
    // killed mid-copy leaves no stored clone with half its data. Only a
    // folder is copied; nothing there, or a file, leaves the copy without
    // data.
    ProfileFill copy;
    if (copy_data) {
        copy = [&](const fs::path& build_folder) -> Result<void> {
            const fs::path from(source.profileDirectoryPath);
            if (!platform::is_folder_following_links(from)) return {};
            return launcher::copy_tree_skipping_locks(from, build_folder);
        };
    }
    return create_clone(root, duplicate_request(source, settings), copy);
}

Result<StorageBreakdown> delete_clone(const fs::path& root, const Uuid& id, bool delete_profile_data) {
    TRY_ASSIGN(const CloneInstance clone, find_clone(root, uuid_to_string(id)));
    const StorageBreakdown breakdown = launcher::storage_breakdown(clone);
    // What goes with the clone goes while the stop still holds its lock, so
    // that a launch that comes meanwhile never runs on data being removed:
    // it finds the clone deleted and starts nothing.
    const auto remove = [&]() -> Result<void> {
        launcher::unpin_from_taskbar(clone);
        launcher::remove_clone_shortcuts(clone);
        ignore_failure(platform::remove_entry(fs::path(clone.iconPngPath)),
                       "best effort: an icon left over harms nothing");
        ignore_failure(platform::remove_entry(fs::path(clone.iconIcoPath)),
                       "best effort: an icon left over harms nothing");
        // The short temporary folder is temporary, not profile data: it goes
        // with the clone either way, and with its claim the name is free again.
        if (delete_profile_data) {
            TRY(remove_profile_data(root, clone));
            TRY(launcher::remove_short_temp_folder(clone));
        } else {
            ignore_failure(launcher::remove_short_temp_folder(clone),
                           "best effort: a clone kept running may still write there, and /tmp is cleared at boot");
        }
        launcher::mark_clone_deleted(clone);
        return {};
    };
    // A clone whose process outlived its stop keeps its data; one that keeps
    // its data anyway may go on running.
    if (delete_profile_data) {
        TRY(stop_stored_clone_then(root, clone, remove));
    } else if (!stop_stored_clone_then(root, clone, remove)) {
        // Never on a state that cannot be known: without the runtime folder
        // nothing tells whether the clone runs, nor keeps it from starting.
        TRY(launcher::use_runtime_folder());
        TRY(remove());
    }
    // The clone stays stored when its record cannot be removed, and is then
    // launched again; one that another process deleted meanwhile is gone.
    if (auto removed = store_remove_clone(root, id, not_matched(id)); !removed) {
        if (removed.error().kind != CoreErrorKind::CloneNotMatched) launcher::unmark_clone_deleted(clone);
        return unexpected(std::move(removed).error());
    }
    // From here the mark must outlive this process: a launch that read the
    // clone before it left the store may still come.
    launcher::mark_clone_deleted_for_good(clone);
    return breakdown;
}

}  // namespace mirrovane
