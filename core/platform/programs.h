#pragma once
// Programs on the machine and the places where the desktop offers them: the
// install locations of the programs the catalogue knows, the folders of the
// desktop's program entries, the program menu and the taskbar, this program's
// own file names, the shortcut format, and program lookup through PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"

namespace mirrovane::platform {

// The native install locations of the catalogue program with this application
// id, in probe order, each already passed through `probe_path`. Empty when the
// program has no build for this system or the id is unknown.
std::vector<std::filesystem::path> install_locations(std::string_view application_id);

// Where a web app's browser (a Chromium-family program started with --app)
// is looked for, in preference order, each already passed through
// `probe_path`; and the program a web app names when none of them exists,
// whether or not it exists itself.
std::vector<std::filesystem::path> web_app_browser_locations();
std::filesystem::path fallback_web_app_browser();

// The file names, matched exactly, by which this system's executables of
// the classifier's keyword families below go (`chrome`, `code`,
// `firefox-esr` ...), beside the keywords themselves.
struct FamilyExecutableNames {
    std::vector<std::string_view> chromium_browsers;
    std::vector<std::string_view> code_editors;
    std::vector<std::string_view> gecko_browsers;
};
const FamilyExecutableNames& family_executable_names();

// The folders that hold the desktop entries of the user's programs, in
// precedence order (the user's own first); an entry found earlier shadows one
// with the same id found later. Empty where the system keeps no such folders.
std::vector<std::filesystem::path> program_entry_folders();

// The desktop's program menu, inside which this program keeps a folder of its
// own; nothing when it cannot be resolved (no home at all).
std::optional<std::filesystem::path> program_menu_folder();

// The taskbar's folder of pinned shortcuts; nothing where the desktop has none.
std::optional<std::filesystem::path> taskbar_pinned_folder();

enum class ShortcutFormat {
    DesktopEntry,  // a freedesktop .desktop file, written directly
    WindowsLink,   // a .lnk file, written by PowerShell
};
ShortcutFormat shortcut_format();

// This program's executable names beside the running executable: the desktop
// program's names in preference order, and the separate command-line program.
struct OwnProgramNames {
    std::vector<std::string> desktop;
    std::string command_line;
};
const OwnProgramNames& own_program_names();

// A bare program name looked up through PATH: the first absolute PATH folder
// holding a runnable regular file of that name (links followed). Nothing for
// a name that holds "/" or is empty.
std::optional<std::filesystem::path> find_program_in_path(std::string_view name);

// The path with every link followed and "." and ".." resolved; nothing when
// something on the way is missing or unreadable.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Runs PowerShell hidden and non-interactive with `arguments` (each passed as
// one argument), waits for it and returns its exit code. Where the system has
// no PowerShell, an IO error.
Expected<int, IoError> run_hidden_powershell(const std::vector<std::string>& arguments);

}  // namespace mirrovane::platform
