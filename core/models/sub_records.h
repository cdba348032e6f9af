/*
 * Plain value records whose member initialisers serve as the fallback for omitted JSON keys.
 * Changing an initialiser therefore also changes how stored records that lack the key are read.
 * The helper functions build the starting values for a new record.
 */
#pragma once
// The small records a clone and a create request carry: icon style, proxy,
// extra environment entries and the shared-folder choices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/enums.h"

namespace mirrovane {

struct IconStyleConfig {
    std::string badgeText;
    std::string badgeColorHex;
    BadgeStyle badgeStyle = BadgeStyle::OutlinedLabel;
    bool showRing = false;
    std::optional<std::string> customIconImagePath;
    std::string labelTextColorHex = "#FFFFFF";
    std::string labelOutlineColorHex = "#000000";
    float labelPositionY = 0.8f;

    friend bool operator==(const IconStyleConfig&, const IconStyleConfig&) = default;
};

struct CloneProxyConfig {
    bool isEnabled = false;
    ProxyScheme scheme = ProxyScheme::Http;
    std::string host;
    std::uint16_t port = 8080;
    std::string bypassList = "localhost,127.0.0.1,::1";

    friend bool operator==(const CloneProxyConfig&, const CloneProxyConfig&) = default;
};

struct EnvVarEntry {
    std::string key;
    std::string value;

    friend bool operator==(const EnvVarEntry&, const EnvVarEntry&) = default;
};

// Personal folders start shared; keys, tool settings and shell files start private and need an
// explicit opt-in.
struct SymlinkShareOptions {
    bool shareDesktop = true;
    bool shareDocuments = true;
    bool shareDownloads = true;
    bool shareSsh = false;
    bool shareGitConfig = false;
    bool shareDocker = false;
    bool shareShellRc = false;

    friend bool operator==(const SymlinkShareOptions&, const SymlinkShareOptions&) = default;
};

// Fills the two texts that have no initialiser and are required in JSON; the other members keep
// their initialisers, such as a label at 0.8.
inline IconStyleConfig default_icon_style() {
    IconStyleConfig style;
    style.badgeText = "2";
    style.badgeColorHex = "#3B82F6";
    return style;
}

inline CloneProxyConfig default_proxy_config() { return CloneProxyConfig{}; }

}  // namespace mirrovane
