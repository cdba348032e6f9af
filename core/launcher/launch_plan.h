#pragma once
// How one clone is started: program, arguments, the variables added to the
// inherited environment and the working folder. Every isolation technique
// reaches the started program only through this plan, which is computed afresh
// from the clone record each time and never stored.

#include <optional>
#include <string>
#include <vector>

#include "core/models/clone_instance.h"
#include "core/models/sub_records.h"

namespace mirrovane::launcher {

struct LaunchPlan {
    std::string program;
    std::vector<std::string> arguments;
    // Applied in order over the inherited environment; keys may repeat and the
    // last one wins.
    std::vector<EnvVarEntry> environment;
    std::string summary;
    std::optional<std::string> workingDirectory;

    friend bool operator==(const LaunchPlan&, const LaunchPlan&) = default;
};

// Never fails and changes nothing on disk. It reads the machine only for the
// web-app browser, the user's home and a code editor's extension folder.
LaunchPlan build_launch_plan(const CloneInstance& clone);

// Whether the plan hands the program the clone's own temporary folder
// (the virtual home's TMPDIR, TEMP and TMP).
bool hands_temp_folder(const LaunchPlan& plan, const CloneInstance& clone);

// Those entries name `other_path` (a folder standing in for it) instead; an entry
// that names any other folder (a custom one) is left as it is.
void name_temp_folder_as(LaunchPlan& plan, const CloneInstance& clone, const std::string& other_path);

// The first installed web-app browser among the platform's candidates
// (probed through its probe root), or nothing; without one, a web app's plan
// names the platform's fallback browser.
std::optional<std::string> find_web_app_browser();

// The address opened by a web app that has none of its own.
inline constexpr const char* placeholder_web_address = "https://example.com/";

}  // namespace mirrovane::launcher
