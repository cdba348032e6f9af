/*
 * Holds a clone's identity, source program, paths, settings and launch record as one value that is
 * copied and compared whole.
 */
#pragma once
// The one record that describes a clone; stored in clones.json and passed whole
// between the modules.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/enums.h"
#include "core/models/sub_records.h"
#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane {

struct CloneInstance {
    // Shortcuts carry this id in their arguments and are recognised by it, so a changed id would
    // make the clone's existing shortcuts count as another clone's.
    Uuid id;
    std::string name;
    CloneKind kind = CloneKind::AppInstance;
    std::string sourceAppName;
    std::string sourceAppPath;
    std::string sourceAppId;
    DetectedEngine detectedEngine = DetectedEngine::NativeDesktop;
    LaunchStrategy strategy = LaunchStrategy::AutoDetect;
    std::optional<std::string> webUrl;
    // May be empty; the main shortcut then goes to the program-menu path.
    std::string shortcutPath;
    std::string wmClassOrAumid;
    std::string profileDirectoryPath;
    std::string iconPngPath;
    std::string iconIcoPath;
    IconStyleConfig iconStyle = default_icon_style();
    AppearanceMode appearance = AppearanceMode::FollowSystem;
    bool isolateHomeAndKeyring = true;
    bool shareVscodeExtensions = true;
    bool eraseDataOnExit = false;
    bool launchAtStartup = false;
    bool isFavorite = false;
    std::vector<std::string> customArguments;
    std::vector<EnvVarEntry> environmentVariables;
    SymlinkShareOptions symlinkShare;
    CloneProxyConfig proxy = default_proxy_config();
    std::string notes;
    Timestamp createdAt;
    std::optional<Timestamp> lastLaunchedAt;
    std::uint64_t launchCount = 0;

    // Compares every member, launchCount and lastLaunchedAt included, so two records with equal
    // settings still differ after one of them has counted a launch.
    friend bool operator==(const CloneInstance&, const CloneInstance&) = default;
};

}  // namespace mirrovane
