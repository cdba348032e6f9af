#pragma once
// Settings, workspace groups and the request from which a clone is made.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/enums.h"
#include "core/models/sub_records.h"
#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane {

struct CloneSettings {
    // Empty in a plainly constructed object; default_clone_settings fills it in.
    std::string defaultProfilesRoot;
    bool defaultAddToDockOrTaskbar = true;
    bool defaultCreateDesktopShortcut = true;
    bool confirmBeforeReset = true;
    std::string language = "tr";

    friend bool operator==(const CloneSettings&, const CloneSettings&) = default;
};

struct CloneWorkspaceGroup {
    Uuid id;
    std::string name;
    std::string colorHex;
    // Refers to clones by id only, so nothing in this record ensures that a clone with that id
    // exists.
    std::vector<Uuid> cloneIds;
    std::uint64_t launchDelayMs = 0;
    Timestamp createdAt;

    friend bool operator==(const CloneWorkspaceGroup&, const CloneWorkspaceGroup&) = default;
};

struct CloneCreateSpec {
    CloneKind kind = CloneKind::AppInstance;
    std::string name;
    std::string sourceAppPath;
    // Unlike sourceAppPath, where absence shows as an empty string, the optional members keep "not
    // given" apart from "given but empty".
    std::optional<std::string> sourceAppName;
    std::optional<std::string> webUrl;
    LaunchStrategy strategy = LaunchStrategy::AutoDetect;
    std::optional<std::string> customProfileDirectory;
    // Comes from a function, as does the proxy below, so the starting value may differ from that
    // of a plainly constructed config.
    IconStyleConfig iconStyle = default_icon_style();
    AppearanceMode appearance = AppearanceMode::FollowSystem;
    bool isolateHomeAndKeyring = true;
    bool shareVscodeExtensions = true;
    bool eraseDataOnExit = false;
    bool launchAtStartup = false;
    std::vector<std::string> customArguments;
    std::vector<EnvVarEntry> environmentVariables;
    SymlinkShareOptions symlinkShare;
    CloneProxyConfig proxy = default_proxy_config();
    std::string notes;
    bool addToDockOrTaskbar = true;
    bool createDesktopShortcut = true;

    friend bool operator==(const CloneCreateSpec&, const CloneCreateSpec&) = default;
};

// The default settings: the default profiles root as text, every flag
// true, language "tr".
CloneSettings default_clone_settings();

}  // namespace mirrovane
