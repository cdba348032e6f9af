/*
 * Turns a clone record into a launch plan by passing one LaunchPlan through a fixed chain of
 * steps. The profile's folders are worked out first; then the program and its switches are chosen
 * by clone kind and strategy, and the virtual home, theme, proxy and custom entries are appended.
 * The order matters, because a later variable of the same name wins and some early steps replace
 * the argument list whole. Two further functions look up the temporary folder in a finished plan
 * and can point its entries elsewhere.
 */
#include "core/launcher/launch_plan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/launcher/profile_folders.h"
#include "core/platform/entries.h"
#include "core/platform/platform.h"
#include "core/platform/programs.h"
#include "core/text/unicode.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

// The folders of the profile folder set that the plan points the program
// at, as the texts its arguments and environment carry.
struct PlanFolders {
    std::string user_data, home, config, data, state, cache, roaming, local, temp;
};

PlanFolders plan_folders(const std::string& profile) {
    const ProfileFolders folders = profile_folders_of(profile);
    // Filled by position: the values must follow the declaration order of PlanFolders. All of them
    // are strings, so two swapped lines would still compile and send the program to the wrong
    // folder.
    return PlanFolders{
        folders.user_data.string(), folders.home.string(),  folders.config.string(),
        folders.data.string(),      folders.state.string(), folders.cache.string(),
        folders.roaming.string(),   folders.local.string(), folders.temp.string(),
    };
}

// Only the clone's name is lowered, so the word must be given in lower case already.
bool lower_name_contains(const CloneInstance& clone, std::string_view word) {
    return text::to_lower(clone.sourceAppName).find(word) != std::string::npos;
}

// Where a code editor keeps its extensions, relative to the user's home;
// the first matching row wins.
struct ExtensionFolderRow {
    std::string_view name_word;
    std::string_view relative_folder;
};
constexpr std::array<ExtensionFolderRow, 4> extension_folder_rows{{
    {"cursor", ".cursor/extensions"},
    {"windsurf", ".windsurf/extensions"},
    {"antigravity", ".antigravity/extensions"},
    {"codium", ".vscode-oss/extensions"},
}};
// Taken when no row matches. A name holding "codium" in any letter case ends at the fourth row,
// while one with none of the four words comes here.
constexpr std::string_view default_extension_folder = ".vscode/extensions";

void add_extensions_argument(const CloneInstance& clone, std::vector<std::string>& arguments) {
    if (!clone.shareVscodeExtensions) return;
    // This is the user's own home, not the clone's virtual one, since the point is to share the
    // extensions already installed there. If it cannot be found, the switch is left out.
    const auto home = platform::known_folder(platform::KnownFolder::Profile);
    if (!home) return;
    std::string_view relative = default_extension_folder;
    for (const auto& row : extension_folder_rows) {
        if (lower_name_contains(clone, row.name_word)) {
            relative = row.relative_folder;
            break;
        }
    }
    const fs::path folder = *home / fs::path(std::string(relative));
    // The switch is added only for a folder that exists, a link to one included; otherwise the
    // editor is left to its own choice of extension folder.
    if (platform::is_folder_following_links(folder)) arguments.push_back("--extensions-dir=" + folder.string());
}

void add_class_argument(const CloneInstance& clone, std::vector<std::string>& arguments) {
    if (!clone.wmClassOrAumid.empty()) arguments.push_back("--class=" + clone.wmClassOrAumid);
}

// Gecko programs take the class as a separate word, and name their windows'
// X resource name and Wayland app id after --name; a dock matches either
// against the launcher entry's StartupWMClass, so both carry the class.
void add_gecko_class_arguments(const CloneInstance& clone, std::vector<std::string>& arguments) {
    if (clone.wmClassOrAumid.empty()) return;
    arguments.insert(arguments.end(), {"--class", clone.wmClassOrAumid, "--name", clone.wmClassOrAumid});
}

void add_keyring_and_dark_arguments(const CloneInstance& clone, std::vector<std::string>& arguments) {
    if (clone.isolateHomeAndKeyring) arguments.push_back("--use-mock-keychain");
    if (clone.appearance == AppearanceMode::Dark) arguments.push_back("--force-dark-mode");
}

void add_web_app_arguments(const CloneInstance& clone, const PlanFolders& folders, LaunchPlan& plan) {
    plan.program = find_web_app_browser().value_or(platform::fallback_web_app_browser().string());
    // The placeholder stands in only when the record has no address at all.
    const std::string address = clone.webUrl ? *clone.webUrl : std::string(placeholder_web_address);
    plan.arguments = {"--app=" + address, "--user-data-dir=" + folders.user_data, "--no-first-run",
                      "--no-default-browser-check", "--new-window"};
    add_class_argument(clone, plan.arguments);
    add_keyring_and_dark_arguments(clone, plan.arguments);
}

void add_application_arguments(const CloneInstance& clone, const PlanFolders& folders, LaunchPlan& plan) {
    plan.program = clone.sourceAppPath;
    // A reference into the plan, so the assignments below replace the plan's own list.
    auto& arguments = plan.arguments;
    switch (clone.strategy) {
        // AutoDetect has no detection step here: it shares the Electron branch and gets the same
        // switches.
        case LaunchStrategy::AutoDetect:
        case LaunchStrategy::ElectronProfile:
            arguments.push_back("--user-data-dir=" + folders.user_data);
            add_class_argument(clone, arguments);
            if (clone.detectedEngine == DetectedEngine::VscodeFamily) {
                arguments.push_back("--new-window");
                add_extensions_argument(clone, arguments);
            }
            add_keyring_and_dark_arguments(clone, arguments);
            break;
        case LaunchStrategy::ChromiumProfile:
            arguments = {"--user-data-dir=" + folders.user_data, "--no-first-run", "--no-default-browser-check",
                         "--new-window"};
            add_class_argument(clone, arguments);
            add_keyring_and_dark_arguments(clone, arguments);
            break;
        case LaunchStrategy::GeckoProfile:
            // Gecko takes the folder as a word of its own after -profile, so the two must stay
            // next to each other.
            arguments = {"-no-remote", "-profile", folders.user_data};
            add_gecko_class_arguments(clone, arguments);
            break;
        case LaunchStrategy::HomeOverride:
        case LaunchStrategy::NativeLaunch:
            // Both the engine and the name must match, because the engine value alone also covers
            // other Qt programs. Any other program under these two strategies starts with no
            // switches of its own.
            if (clone.detectedEngine == DetectedEngine::QtOrTelegram && lower_name_contains(clone, "telegram"))
                arguments = {"-many", "-workdir", folders.user_data};
            break;
    }
}

void add_virtual_home(const CloneInstance& clone, const PlanFolders& folders, LaunchPlan& plan) {
    const bool runs = clone.kind == CloneKind::WebApp || clone.strategy == LaunchStrategy::HomeOverride ||
                      clone.isolateHomeAndKeyring;
    // A web app gets the virtual home whatever its strategy. A NativeLaunch application without
    // the isolation flag keeps the user's own home and gets none of these variables.
    if (!runs) return;
    plan.environment.insert(plan.environment.end(), {
                                                        {"HOME", folders.home},
                                                        {"XDG_CONFIG_HOME", folders.config},
                                                        {"XDG_DATA_HOME", folders.data},
                                                        {"XDG_STATE_HOME", folders.state},
                                                        {"XDG_CACHE_HOME", folders.cache},
                                                        {"USERPROFILE", folders.home},
                                                        {"APPDATA", folders.roaming},
                                                        {"LOCALAPPDATA", folders.local},
                                                        {"TMPDIR", folders.temp},
                                                        {"TEMP", folders.temp},
                                                        {"TMP", folders.temp},
                                                    });
    // Tied to the flag alone: a web app or HomeOverride clone without it has its folders
    // redirected but gets no keyring entry.
    if (clone.isolateHomeAndKeyring) plan.environment.push_back({"GNOME_KEYRING_CONTROL", ""});
}

void add_appearance(const CloneInstance& clone, LaunchPlan& plan) {
    // Any mode other than Light or Dark adds nothing, so an inherited GTK_THEME stays in force.
    if (clone.appearance == AppearanceMode::Light) plan.environment.push_back({"GTK_THEME", "Adwaita:light"});
    if (clone.appearance == AppearanceMode::Dark) plan.environment.push_back({"GTK_THEME", "Adwaita:dark"});
}

std::string proxy_address(std::string_view scheme, std::string_view host, std::string_view port) {
    return std::string(scheme) + "://" + std::string(host) + ":" + std::string(port);
}

// The host without "user:password@": a command line is readable by every
// user of the machine, so credentials stay in the environment only.
std::string_view without_user_information(std::string_view host) {
    const auto at = host.rfind('@');
    if (at != std::string_view::npos) host.remove_prefix(at + 1);
    return host;
}

void add_proxy(const CloneInstance& clone, LaunchPlan& plan) {
    const CloneProxyConfig& proxy = clone.proxy;
    const std::string_view host = text::trim(proxy.host);
    // A proxy that is switched off, has a blank host or has port 0 adds nothing, and proxy
    // variables inherited from the environment are then left as they were.
    if (!proxy.isEnabled || host.empty() || proxy.port == 0) return;
    const std::string_view scheme = to_text(proxy.scheme);
    const std::string port = std::to_string(proxy.port);
    const std::string address = proxy_address(scheme, host, port);
    // Programs differ in which letter case they read, so each name is given in both.
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
        plan.environment.push_back({name, address});
    const std::string bypass(text::trim(proxy.bypassList));
    if (!bypass.empty()) {
        plan.environment.push_back({"NO_PROXY", bypass});
        plan.environment.push_back({"no_proxy", bypass});
    }
    // These switches belong to Chromium-based programs; clones outside this test get the proxy
    // through the environment only.
    const bool takes_arguments = clone.kind == CloneKind::WebApp || clone.strategy == LaunchStrategy::ChromiumProfile ||
                                 clone.strategy == LaunchStrategy::ElectronProfile;
    if (!takes_arguments) return;
    plan.arguments.push_back("--proxy-server=" + proxy_address(scheme, without_user_information(host), port));
    if (!bypass.empty()) plan.arguments.push_back("--proxy-bypass-list=" + bypass);
}

void add_custom_entries(const CloneInstance& clone, LaunchPlan& plan) {
    for (const std::string& argument : clone.customArguments) {
        // Each entry stays one argument even with spaces inside; only its ends are trimmed, and
        // blank entries are dropped.
        const std::string_view trimmed = text::trim(argument);
        if (!trimmed.empty()) plan.arguments.emplace_back(trimmed);
    }
    for (const EnvVarEntry& entry : clone.environmentVariables) {
        // The key is trimmed but the value is kept exactly as entered.
        const std::string_view key = text::trim(entry.key);
        if (!key.empty()) plan.environment.push_back({std::string(key), entry.value});
    }
}

std::string_view strategy_label(LaunchStrategy strategy) {
    switch (strategy) {
        case LaunchStrategy::AutoDetect: return "Auto";
        case LaunchStrategy::ChromiumProfile: return "Chromium";
        case LaunchStrategy::ElectronProfile: return "Electron";
        case LaunchStrategy::GeckoProfile: return "Gecko";
        case LaunchStrategy::HomeOverride: return "HOME";
        case LaunchStrategy::NativeLaunch: return "Native";
    }
    // Reached only by a value outside the enum's named ones.
    return "Auto";
}

std::string summary_of(const CloneInstance& clone) {
    const std::string_view mode = clone.isolateHomeAndKeyring ? "Isolated HOME+Keyring" : "Profile Only";
    // A clone "Work" with ElectronProfile and no isolation reads "Work (Electron, Profile Only)".
    return clone.name + " (" + std::string(strategy_label(clone.strategy)) + ", " + std::string(mode) + ")";
}

}  // namespace

namespace {

constexpr std::array<std::string_view, 3> temp_folder_variables{"TMPDIR", "TEMP", "TMP"};

// Name and value must both match: a custom TMPDIR with another path is passed over, and so is
// another variable that happens to hold this path.
bool names_temp_folder(const EnvVarEntry& entry, const std::string& temp) {
    return entry.value == temp && std::find(temp_folder_variables.begin(), temp_folder_variables.end(), entry.key) !=
                                      temp_folder_variables.end();
}

}  // namespace

// The path is worked out again from the record, so the clone must have the same profile folder as
// when the plan was built. Ask before name_temp_folder_as, which replaces the values looked for
// here.
bool hands_temp_folder(const LaunchPlan& plan, const CloneInstance& clone) {
    const std::string temp = plan_folders(clone.profileDirectoryPath).temp;
    return std::any_of(plan.environment.begin(), plan.environment.end(),
                       [&](const EnvVarEntry& entry) { return names_temp_folder(entry, temp); });
}

void name_temp_folder_as(LaunchPlan& plan, const CloneInstance& clone, const std::string& other_path) {
    const std::string temp = plan_folders(clone.profileDirectoryPath).temp;
    // Changes each match, since a key may repeat and the last one counts.
    for (EnvVarEntry& entry : plan.environment)
        if (names_temp_folder(entry, temp)) entry.value = other_path;
}

std::optional<std::string> find_web_app_browser() {
    // The order of the candidates is the order of preference.
    for (const fs::path& candidate : platform::web_app_browser_locations())
        if (platform::exists_following_links(candidate)) return candidate.string();
    return std::nullopt;
}

LaunchPlan build_launch_plan(const CloneInstance& clone) {
    const PlanFolders folders = plan_folders(clone.profileDirectoryPath);
    LaunchPlan plan;
    plan.environment = {
        {"MIRROVANE_ACTIVE", "1"},
        {"MIRROVANE_ID", uuid_to_string(clone.id)},
        {"MIRROVANE_NAME", clone.name},
        {"MIRROVANE_PROFILE", clone.profileDirectoryPath},
    };
    // Must run before the proxy and custom steps, whose appended arguments a whole-list assignment
    // would erase.
    if (clone.kind == CloneKind::WebApp) add_web_app_arguments(clone, folders, plan);
    else add_application_arguments(clone, folders, plan);
    add_virtual_home(clone, folders, plan);
    add_appearance(clone, plan);
    add_proxy(clone, plan);
    // Comes last so that the user's own variables win: a custom HOME overrides the virtual one.
    add_custom_entries(clone, plan);
    plan.summary = summary_of(clone);
    // Set for every clone, even one whose HOME is not redirected.
    plan.workingDirectory = folders.home;
    return plan;
}

}  // namespace mirrovane::launcher
