#pragma once
// A clone's shortcuts: its entry in this program's folder of the program menu,
// on request one on the desktop, and its taskbar pin. Every shortcut starts
// this program (never the cloned program) with the clone's id, so each launch
// goes through the launch plan and the process record.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"

namespace mirrovane::launcher {

struct LaunchTarget {
    std::string program;
    std::vector<std::string> arguments;

    friend bool operator==(const LaunchTarget&, const LaunchTarget&) = default;
};

// This program's executable beside the running one that starts the clone
// headless; never fails.
LaunchTarget shortcut_launch_target(const CloneInstance& clone);

// The clean display name with the shortcut format's extension; and the same
// with "-" and the first 8 characters of the clone's id before the
// extension, which a clone takes when another's entry holds the plain name.
// Both are cut to fit a file name.
std::string shortcut_file_name(std::string_view name);
std::string marked_shortcut_file_name(const CloneInstance& clone);

// Whose shortcut stands at `path`: the clone's own (a regular file whose
// target names the clone's id: a desktop entry's Exec holds it as one of
// its arguments), another clone's (it names another id), or nothing that
// is a clone's shortcut (nothing at all, a folder, any other file). Only
// the clone's own is ever replaced or removed for it.
enum class ShortcutHolder { ThisClone, OtherClone, NoClone };
ShortcutHolder shortcut_holder(const std::filesystem::path& path, const CloneInstance& clone);
bool shortcut_belongs_to(const std::filesystem::path& path, const CloneInstance& clone);

// This program's own folder of the program menu, which holds every clone's
// main shortcut (the catalogue of installed programs passes it over). It and
// the paths below are nothing when their folder cannot be resolved. The
// paths are the clone's own: where its entry stands already, else the plain
// name when free, else the marked name.
std::optional<std::filesystem::path> own_menu_folder();
std::optional<std::filesystem::path> start_menu_shortcut_path(const CloneInstance& clone);
std::optional<std::filesystem::path> desktop_shortcut_path(const CloneInstance& clone);
std::optional<std::filesystem::path> taskbar_pin_path(std::string_view name);

// Writes (creates or replaces) one shortcut of the clone at `path`, whose
// folder must exist.
Result<void> write_shortcut_file(const std::filesystem::path& path, const CloneInstance& clone,
                                 const LaunchTarget& target);

// The main shortcut (at `shortcutPath`, or the program-menu path when that is
// empty) and, when asked and possible, the desktop one; returns the main path.
// A failed desktop shortcut is not reported.
Result<std::filesystem::path> write_clone_shortcuts(const CloneInstance& clone, bool desktop_shortcut);

// True, or the error of rewriting a missing main shortcut.
Result<bool> pin_to_taskbar(const CloneInstance& clone);
// A pin that cannot be removed is not reported.
void unpin_from_taskbar(const CloneInstance& clone);
// The pin exists, or else the main shortcut does.
bool is_pinned_to_taskbar(const CloneInstance& clone);

// After a rename wrote the clone's main entry under a new file name: the
// dock's favourite of the old entry names the new one, in the same place.
void follow_renamed_entry_in_dock(const CloneInstance& original, const CloneInstance& renamed);
// For a clone whose making ended before the store held it: its main and
// desktop shortcuts where they are its own and, when the making was to pin
// it, the dock's listing of its own main entry and its pin copy.
void remove_shortcuts_of_unmade_clone(const CloneInstance& clone, bool pinned);
// Removes the main and the desktop shortcut, and an entry of the clone's own
// under its names in the menu, where they are the clone's own (another
// clone's entry at any of these paths stays); failures are not reported.
void remove_clone_shortcuts(const CloneInstance& clone);

}  // namespace mirrovane::launcher
