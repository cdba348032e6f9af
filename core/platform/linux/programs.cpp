// Linux backend: where the known programs install, the freedesktop program
// entries and menus, PATH lookup and canonical paths.

#include "core/platform/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/platform/platform.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

namespace {

// The real programs rather than their wrapper scripts, so that a clone starts
// the program itself. Sandboxed installs (Flatpak, Snap) are left out: their
// programs cannot reach a profile folder outside the sandbox.
struct InstallRow {
    std::string_view application_id;
    std::array<std::string_view, 2> paths;
};

constexpr std::array<InstallRow, 15> install_rows{{
    {"com.google.chrome", {"/opt/google/chrome/chrome"}},
    {"com.microsoft.edge", {"/opt/microsoft/msedge/msedge"}},
    {"com.brave.browser", {"/opt/brave.com/brave/brave"}},
    {"com.vivaldi.browser", {"/opt/vivaldi/vivaldi"}},
    {"com.opera.browser", {"/usr/lib/x86_64-linux-gnu/opera/opera"}},
    {"org.mozilla.firefox", {"/usr/lib/firefox/firefox", "/usr/lib/firefox-esr/firefox-esr"}},
    {"com.google.antigravity", {"/usr/share/antigravity/antigravity"}},
    {"com.microsoft.vscode", {"/usr/share/code/code"}},
    {"com.todesktop.cursor", {"/usr/share/cursor/cursor", "/opt/Cursor/cursor"}},
    {"com.discord.app", {"/usr/share/discord/Discord", "/opt/discord/Discord"}},
    {"com.tinyspeck.slack", {"/usr/lib/slack/slack"}},
    {"md.obsidian", {"/opt/Obsidian/obsidian"}},
    {"org.telegram.desktop", {"/opt/Telegram/Telegram", "/usr/bin/telegram-desktop"}},
    {"com.spotify.client", {"/usr/share/spotify/spotify"}},
    // No catalogue row of its own: Linux's own Chromium, for web apps.
    {"org.chromium.chromium", {"/usr/bin/chromium", "/usr/bin/chromium-browser"}},
}};

// The rows a web app can open in, in preference order: the packaged
// browsers before Linux's own Chromium.
constexpr std::array<std::string_view, 5> web_app_browser_rows{
    "com.microsoft.edge", "com.google.chrome", "com.brave.browser", "com.vivaldi.browser", "org.chromium.chromium"};
constexpr std::string_view fallback_browser = "/usr/bin/chromium";

// Splits a colon-separated list of folders, keeping only absolute entries
// (the XDG rule: a relative entry is invalid and ignored).
std::vector<fs::path> absolute_folders(std::string_view list) {
    std::vector<fs::path> folders;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(std::string(entry));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return folders;
}

bool is_runnable_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<fs::path> install_locations(std::string_view application_id) {
    std::vector<fs::path> locations;
    for (const InstallRow& row : install_rows) {
        if (row.application_id != application_id) continue;
        for (std::string_view path : row.paths)
            if (!path.empty()) locations.push_back(probe_path(fs::path(std::string(path))));
    }
    return locations;
}

std::vector<fs::path> web_app_browser_locations() {
    std::vector<fs::path> locations;
    for (std::string_view row : web_app_browser_rows)
        for (fs::path& location : install_locations(row)) locations.push_back(std::move(location));
    return locations;
}

fs::path fallback_web_app_browser() { return fs::path(std::string(fallback_browser)); }

const FamilyExecutableNames& family_executable_names() {
    static const FamilyExecutableNames names{
        {"chrome", "chromium", "google-chrome-stable", "msedge", "brave", "vivaldi", "opera"},
        {"code", "code-insiders", "codium", "cursor", "windsurf"},
        {"firefox", "firefox-esr", "thunderbird", "librewolf"},
    };
    return names;
}

std::vector<fs::path> program_entry_folders() {
    std::vector<fs::path> folders;
    if (auto data_home = known_folder(KnownFolder::LocalAppData)) folders.push_back(*data_home / "applications");
    const auto data_dirs = environment_variable("XDG_DATA_DIRS");
    std::vector<fs::path> system_folders = absolute_folders(data_dirs.value_or(""));
    if (!data_dirs || data_dirs->empty()) system_folders = absolute_folders("/usr/local/share:/usr/share");
    for (const fs::path& folder : system_folders) folders.push_back(folder / "applications");
    return folders;
}

std::optional<fs::path> program_menu_folder() {
    auto data_home = known_folder(KnownFolder::LocalAppData);
    if (!data_home) return std::nullopt;
    return *data_home / "applications";
}

// Linux desktops keep their pinned launchers in their own settings, not in a
// folder of shortcut files.
std::optional<fs::path> taskbar_pinned_folder() { return std::nullopt; }

ShortcutFormat shortcut_format() { return ShortcutFormat::DesktopEntry; }

const OwnProgramNames& own_program_names() {
    static const OwnProgramNames names{{"mirrovane", "mirrovane-desktop"}, "mirrovane-cli"};
    return names;
}

std::optional<fs::path> find_program_in_path(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const auto search = environment_variable("PATH");
    for (const fs::path& folder :
         absolute_folders(search ? std::string_view(*search) : "/usr/local/bin:/usr/bin:/bin")) {
        fs::path candidate = folder / std::string(name);
        if (is_runnable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> canonical_path(const fs::path& path) {
    if (path.empty() || path.native().find('\0') != std::string::npos) return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

Expected<int, IoError> run_hidden_powershell(const std::vector<std::string>&) {
    return unexpected(IoError::from_os(ENOSYS));
}

}  // namespace mirrovane::platform
