#pragma once
// The fixed web apps offered when a web-app clone is made, so that the common
// services need no typed address.

#include <string>
#include <vector>

#include "core/json/writer.h"

namespace mirrovane::launcher {

struct WebAppPreset {
    std::string id;
    std::string name;
    std::string url;
    std::string defaultBadge;
    std::string colorHex;

    friend bool operator==(const WebAppPreset&, const WebAppPreset&) = default;
};

// The same rows on every call, in their fixed order.
std::vector<WebAppPreset> web_app_presets();

// The answer form: every key always present, in declaration order.
void write_web_app_preset(json::Writer& writer, const WebAppPreset& preset);

}  // namespace mirrovane::launcher
