#pragma once
// One program found on the machine, with what the classifier decided for it.

#include <optional>
#include <string>

#include "core/json/writer.h"
#include "core/models/enums.h"

namespace mirrovane::launcher {

struct InstalledApp {
    std::string name;
    std::string executablePath;
    std::string desktopEntryOrShortcut;
    std::string appId;
    std::optional<std::string> iconPath;
    DetectedEngine engine = DetectedEngine::NativeDesktop;
    LaunchStrategy recommendedStrategy = LaunchStrategy::HomeOverride;
    std::string compatibilityNoteEn;
    std::string compatibilityNoteTr;
    bool isVerifiedCompatible = false;

    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

// The answer form: every key always present, in declaration order.
void write_installed_app(json::Writer& writer, const InstalledApp& app);

}  // namespace mirrovane::launcher
