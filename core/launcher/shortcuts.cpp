#include "core/launcher/shortcuts.h"

#include <array>
#include <cstdint>

#include "core/launcher/desktop_entry.h"
#include "core/launcher/windows_shortcut_script.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/platform.h"
#include "core/platform/programs.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view own_menu_folder_name = "Mirrovane";
constexpr platform::FileMode shortcut_mode = 0755;

std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

LaunchTarget headless_launch(std::string program, const CloneInstance& clone) {
    return LaunchTarget{std::move(program), {"--launch-clone", uuid_to_string(clone.id)}};
}

// A file name of our own beside the shortcut: hidden, not ending in the
// shortcut's extension (so menus never list it), unique per write.
fs::path temporary_beside(const fs::path& path) {
    std::array<std::uint8_t, 8> random{};
    platform::fill_random(random);
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = ".mirrovane-";
    for (std::uint8_t byte : random) {
        name.push_back(digits[byte >> 4]);
        name.push_back(digits[byte & 0xF]);
    }
    return path.parent_path() / (name + ".tmp");
}

Result<void> store_file(const fs::path& path, std::string_view content) {
    auto written = platform::replace_file(path, content, shortcut_mode, temporary_beside(path));
    if (!written) return unexpected(CoreError(std::move(written).error()));
    return {};
}

std::string description_of(const CloneInstance& clone) { return "Mirrovane \u2014 " + clone.name; }

DesktopEntryFields desktop_entry_fields(const CloneInstance& clone, const LaunchTarget& target) {
    DesktopEntryFields fields;
    fields.name = clone.name.empty() ? sanitize_display_name(clone.name) : clone.name;
    fields.comment = description_of(clone);
    fields.program = target.program;
    fields.arguments = target.arguments;
    // The badged picture when it is there; without it the menu shows its own
    // generic icon, as the program itself carries none.
    if (platform::exists_following_links(fs::path(clone.iconPngPath))) fields.icon = clone.iconPngPath;
    fields.working_folder = clone.profileDirectoryPath;
    fields.window_class = clone.wmClassOrAumid;
    return fields;
}

WindowsShortcutValues windows_shortcut_values(const fs::path& path, const CloneInstance& clone,
                                              const LaunchTarget& target) {
    WindowsShortcutValues values;
    values.shortcut_path = path_text(path);
    values.target = target.program;
    for (const std::string& argument : target.arguments) {
        if (!values.arguments.empty()) values.arguments.push_back(' ');
        values.arguments += argument;
    }
    values.description = description_of(clone);
    values.icon_location = (platform::exists_following_links(fs::path(clone.iconIcoPath)) ? clone.iconIcoPath : target.program) + ",0";
    values.working_folder = clone.profileDirectoryPath;
    return values;
}

Result<void> run_shortcut_script(const fs::path& path, const WindowsShortcutValues& values) {
    auto exit_code = platform::run_hidden_powershell(powershell_arguments(windows_shortcut_script(values)));
    if (!exit_code) return unexpected(CoreError(std::move(exit_code).error()));
    if (*exit_code != 0) return unexpected(CoreError::operation_failed(powershell_failure_text(path_text(path))));
    return {};
}

// One shortcut, ready to be stored: refusals happen here, before anything is
// created on disk.
struct PreparedShortcut {
    fs::path path;
    platform::ShortcutFormat format = platform::ShortcutFormat::DesktopEntry;
    std::string file_text;
    WindowsShortcutValues windows_values;
};

Result<PreparedShortcut> prepare_shortcut(const fs::path& path, const CloneInstance& clone,
                                          const LaunchTarget& target) {
    PreparedShortcut prepared;
    prepared.path = path;
    prepared.format = platform::shortcut_format();
    switch (prepared.format) {
        case platform::ShortcutFormat::DesktopEntry: {
            TRY_ASSIGN(prepared.file_text, desktop_entry_text(desktop_entry_fields(clone, target)));
            break;
        }
        case platform::ShortcutFormat::WindowsLink:
            prepared.windows_values = windows_shortcut_values(path, clone, target);
            break;
    }
    return prepared;
}

Result<void> store_shortcut(const PreparedShortcut& prepared) {
    switch (prepared.format) {
        case platform::ShortcutFormat::DesktopEntry: return store_file(prepared.path, prepared.file_text);
        case platform::ShortcutFormat::WindowsLink: return run_shortcut_script(prepared.path, prepared.windows_values);
    }
    return {};
}

Result<fs::path> main_shortcut_path(const CloneInstance& clone) {
    if (!clone.shortcutPath.empty()) return fs::path(clone.shortcutPath);
    if (auto path = start_menu_shortcut_path(clone)) return *path;
    return unexpected(CoreError::io_text("no folder for the program menu: the home folder cannot be found"));
}

}  // namespace

LaunchTarget shortcut_launch_target(const CloneInstance& clone) {
    const platform::OwnProgramNames& names = platform::own_program_names();
    const auto executable = platform::executable_path();
    if (!executable) return LaunchTarget{names.command_line, {"launch", uuid_to_string(clone.id)}};
    if (!executable->has_parent_path()) return headless_launch(path_text(*executable), clone);
    const fs::path folder = executable->parent_path();
    for (const std::string& name : names.desktop)
        if (platform::exists_following_links(folder / name)) return headless_launch(path_text(folder / name), clone);
    if (platform::exists_following_links(folder / names.command_line))
        return LaunchTarget{path_text(folder / names.command_line), {"launch", uuid_to_string(clone.id)}};
    return headless_launch(path_text(*executable), clone);
}

std::string shortcut_file_name(std::string_view name) {
    const std::string_view extension =
        platform::shortcut_format() == platform::ShortcutFormat::DesktopEntry ? ".desktop" : ".lnk";
    return sanitize_display_name(name) + std::string(extension);
}

std::optional<fs::path> own_menu_folder() {
    auto menu = platform::program_menu_folder();
    if (!menu) return std::nullopt;
    return *menu / own_menu_folder_name;
}

std::optional<fs::path> start_menu_shortcut_path(const CloneInstance& clone) {
    auto folder = own_menu_folder();
    if (!folder) return std::nullopt;
    return *folder / shortcut_file_name(clone.name);
}

std::optional<fs::path> desktop_shortcut_path(const CloneInstance& clone) {
    auto desktop = platform::known_folder(platform::KnownFolder::Desktop);
    if (!desktop) return std::nullopt;
    return *desktop / shortcut_file_name(clone.name);
}

std::optional<fs::path> taskbar_pin_path(std::string_view name) {
    auto pinned = platform::taskbar_pinned_folder();
    if (!pinned) return std::nullopt;
    return *pinned / shortcut_file_name(name);
}

Result<void> write_shortcut_file(const fs::path& path, const CloneInstance& clone, const LaunchTarget& target) {
    TRY_ASSIGN(const PreparedShortcut prepared, prepare_shortcut(path, clone, target));
    return store_shortcut(prepared);
}

Result<fs::path> write_clone_shortcuts(const CloneInstance& clone, bool desktop_shortcut) {
    TRY_ASSIGN(const fs::path main_path, main_shortcut_path(clone));
    const LaunchTarget target = shortcut_launch_target(clone);
    TRY_ASSIGN(const PreparedShortcut main_shortcut, prepare_shortcut(main_path, clone, target));
    if (auto made = platform::create_directories(main_path.parent_path()); !made)
        return unexpected(CoreError(std::move(made).error()));
    TRY(store_shortcut(main_shortcut));
    if (desktop_shortcut) {
        // The desktop folder is not created, and its shortcut's failure is not reported.
        if (auto path = desktop_shortcut_path(clone))
            if (auto prepared = prepare_shortcut(*path, clone, target))
                ignore_failure(store_shortcut(*prepared), "best effort: the desktop shortcut is an extra");
    }
    return main_path;
}

Result<bool> pin_to_taskbar(const CloneInstance& clone) {
    if (!platform::exists_following_links(fs::path(clone.shortcutPath))) TRY(write_clone_shortcuts(clone, false));
    const auto pin = taskbar_pin_path(clone.name);
    if (!pin) return true;
    if (platform::is_folder_following_links(pin->parent_path())) {
        if (auto content = platform::read_whole_file(fs::path(clone.shortcutPath)))
            ignore_failure(store_file(*pin, *content), "best effort: a pin that cannot be written leaves the clone unpinned");
    }
    return true;
}

bool unpin_from_taskbar(const CloneInstance& clone) {
    if (auto pin = taskbar_pin_path(clone.name))
        ignore_failure(platform::remove_entry(*pin), "best effort: a pin that stays starts nothing once the clone is gone");
    return true;
}

bool is_pinned_to_taskbar(const CloneInstance& clone) {
    if (auto pin = taskbar_pin_path(clone.name); pin && platform::exists_following_links(*pin)) return true;
    return platform::exists_following_links(fs::path(clone.shortcutPath));
}

void remove_desktop_shortcut(const CloneInstance& clone) {
    if (!clone.shortcutPath.empty())
        ignore_failure(platform::remove_entry(fs::path(clone.shortcutPath)), "best effort: a shortcut may be gone already");
    if (auto path = desktop_shortcut_path(clone))
        ignore_failure(platform::remove_entry(*path), "best effort: a shortcut may be gone already");
}

}  // namespace mirrovane::launcher
