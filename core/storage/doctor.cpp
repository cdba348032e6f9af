#include "core/storage/doctor.h"

#include <filesystem>
#include <optional>
#include <string>

#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view invalid_address_message = "Web App URL is missing or invalid.";
constexpr std::string_view missing_program_message = "Source executable missing: ";
constexpr std::string_view missing_shortcut_message = "Launcher shortcut missing: ";
constexpr std::string_view missing_icon_message = "Badged icon asset missing \u2014 run Rebuild to regenerate.";
constexpr std::string_view missing_profile_message = "Profile directory not initialized yet.";
constexpr std::string_view invalid_proxy_message = "Proxy is enabled but host or port is invalid.";

// The severity is only a view, so it must refer to text that outlives the finding; the runner
// copies it into the issue.
struct Finding {
    std::string_view severity;
    std::string message;
};

// Links are followed: what matters is whether the clone can reach the thing.
bool exists(const std::string& path) { return platform::exists_following_links(fs::path(path)); }

// The clone's kind decides which half applies: a web app is judged by its address alone and its
// program path is not looked at.
std::optional<Finding> check_address_or_program(const CloneInstance& clone) {
    if (clone.kind == CloneKind::WebApp) {
        if (!normalize_web_url(clone.webUrl.value_or("")))
            return Finding{doctor_error, std::string(invalid_address_message)};
        return std::nullopt;
    }
    // A bare name is found through the search path at launch: nothing to check here.
    if (!fs::path(clone.sourceAppPath).is_absolute()) return std::nullopt;
    if (!exists(clone.sourceAppPath))
        return Finding{doctor_error, std::string(missing_program_message) + clone.sourceAppPath};
    return std::nullopt;
}

// Another clone's entry at the clone's path (two clones whose names clean
// to the same text) leaves the clone without a shortcut of its own.
std::optional<Finding> check_shortcut(const CloneInstance& clone) {
    // With no path recorded there is nothing to look for, so this is not reported as missing.
    if (clone.shortcutPath.empty()) return std::nullopt;
    // The holder is asked about only once the path is known to exist. An entry held by another
    // clone gets the same warning as an absent one.
    if (exists(clone.shortcutPath) &&
        launcher::shortcut_holder(fs::path(clone.shortcutPath), clone) != launcher::ShortcutHolder::OtherClone)
        return std::nullopt;
    return Finding{doctor_warning, std::string(missing_shortcut_message) + clone.shortcutPath};
}

std::optional<Finding> check_icons(const CloneInstance& clone) {
    // Both files are needed, yet losing one or both gives a single warning.
    if (exists(clone.iconPngPath) && exists(clone.iconIcoPath)) return std::nullopt;
    return Finding{doctor_warning, std::string(missing_icon_message)};
}

std::optional<Finding> check_profile_folder(const CloneInstance& clone) {
    if (platform::is_folder_following_links(fs::path(clone.profileDirectoryPath))) return std::nullopt;
    return Finding{doctor_warning, std::string(missing_profile_message)};
}

std::optional<Finding> check_proxy(const CloneInstance& clone) {
    const CloneProxyConfig& proxy = clone.proxy;
    if (!proxy.isEnabled) return std::nullopt;
    // A host of blanks counts as empty, so "  " with port 8080 is still reported, as is a named
    // host with port 0.
    if (!text::trim(proxy.host).empty() && proxy.port != 0) return std::nullopt;
    return Finding{doctor_warning, std::string(invalid_proxy_message)};
}

using Check = std::optional<Finding> (*)(const CloneInstance&);
// The order here is the order of a clone's issues: a missing program comes before a missing icon.
constexpr Check checks[] = {check_address_or_program, check_shortcut, check_icons, check_profile_folder, check_proxy};

}  // namespace

std::vector<DoctorIssue> run_doctor_checks(const std::vector<CloneInstance>& clones) {
    std::vector<DoctorIssue> issues;
    for (const CloneInstance& clone : clones) {
        for (const Check check : checks) {
            std::optional<Finding> finding = check(clone);
            if (finding)
                issues.push_back(
                    DoctorIssue{clone.id, clone.name, std::string(finding->severity), std::move(finding->message)});
        }
    }
    return issues;
}

}  // namespace mirrovane
