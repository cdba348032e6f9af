#pragma once
// The programs on the machine that can be cloned: the known programs at their
// install locations, then the programs the desktop's own entries offer, each
// classified. Nothing is cached; every scan looks afresh.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher/installed_app.h"

namespace mirrovane::launcher {

// Lower-cased display names already taken during one scan.
using SeenNames = std::set<std::string, std::less<>>;

// Appends the programs found, in detection order. Never fails: whatever cannot
// be read only leaves its program out.
void collect_installed_apps(std::vector<InstalledApp>& result, SeenNames& seen);

// Collects afresh and sorts with `compare_installed_apps` (stable).
std::vector<InstalledApp> scan_installed_apps();

// Verified programs first, then lower-cased names compared byte by byte.
bool compare_installed_apps(const InstalledApp& a, const InstalledApp& b);

// Names of installers, updaters, crash reporters and helpers, which are never
// offered (tested on lower-cased text).
bool is_auxiliary_program_name(std::string_view lowered);

// The Windows per-user programs rule for one file name: the stem of a name
// ending in ".exe" (any ASCII case, a leading dot not counting as the
// extension's), unless it is empty, not UTF-8 or an auxiliary program's name.
std::optional<std::string> windows_program_stem(std::string_view file_name);

}  // namespace mirrovane::launcher
