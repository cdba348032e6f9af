#pragma once
// The desktop's dock of favourite programs, which stands where a taskbar keeps
// no folder of pinned shortcuts: it lists program entries by their ids. On
// Linux this is GNOME Shell's favourites, reached through GIO, which is loaded
// only when one of these is called (the desktop program has it mapped
// already; a headless launch never calls them). Where the desktop has no such
// dock the calls below return nothing or false and write nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::platform {

// The id by which the desktop knows the program entry at `entry_path`: its
// path below the folder of program entries that holds it, with "/" turned
// into "-" (".../applications/Mirrovane/Work.desktop" is
// "Mirrovane-Work.desktop"). Nothing when no such folder holds the path: the
// desktop cannot list that entry. Reads no file.
std::optional<std::string> program_entry_id(const std::filesystem::path& entry_path);

// The ids the dock lists, in its order; nothing when there is no dock.
std::optional<std::vector<std::string>> dock_favourites();

// Adds `id` at the end of the dock's list unless it is listed already, or
// removes every listing of it; the others keep their order. False when there
// is no dock or the list cannot be written.
bool add_dock_favourite(std::string_view id);
bool remove_dock_favourite(std::string_view id);

// Lists `new_id` where `old_id` stood, so an entry that was renamed keeps its
// place in the dock; nothing changes when `old_id` is not listed. False when
// there is no dock or the list cannot be written.
bool replace_dock_favourite(std::string_view old_id, std::string_view new_id);

}  // namespace mirrovane::platform
