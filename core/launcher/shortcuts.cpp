#include "core/launcher/shortcuts.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/launcher/desktop_entry.h"
#include "core/launcher/windows_shortcut_script.h"
#include "core/models/names.h"
#include "core/platform/dock.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/platform.h"
#include "core/platform/process_identity.h"
#include "core/platform/programs.h"
#include "core/platform/tree_walk.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view own_menu_folder_name = "Mirrovane";
constexpr platform::FileMode shortcut_mode = 0755;

std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string_view shortcut_extension() {
    return platform::shortcut_format() == platform::ShortcutFormat::DesktopEntry ? ".desktop" : ".lnk";
}

LaunchTarget headless_launch(std::string program, const CloneInstance& clone) {
    return LaunchTarget{std::move(program), {"--launch-clone", uuid_to_string(clone.id)}};
}

constexpr std::string_view temporary_prefix = ".mirrovane-";
constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t temporary_random_digits = 16;

// A file name of our own beside the shortcut: hidden, not ending in the
// shortcut's extension (so menus never list it), naming its writer
// ("<pid>-<start ticks>") and unique per write.
fs::path temporary_beside(const fs::path& path) {
    const std::string name = std::string(temporary_prefix) +
                             platform::process_identity_text(platform::this_process_identity()) + "-" +
                             platform::random_hex_digits(temporary_random_digits);
    return path.parent_path() / (name + std::string(temporary_suffix));
}

// The writer a name temporary_beside gives names; nothing for any other name.
std::optional<platform::ProcessIdentity> temporary_writer(std::string_view name) {
    if (!name.starts_with(temporary_prefix) || !name.ends_with(temporary_suffix)) return std::nullopt;
    name.remove_prefix(temporary_prefix.size());
    name.remove_suffix(temporary_suffix.size());
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != temporary_random_digits) return std::nullopt;
    if (name.substr(dash + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    return platform::read_process_identity_text(name.substr(0, dash));
}

// A writer killed between its temporary's creation and the rename leaves the
// temporary; the next write in the folder removes those whose writer has
// ended. Best effort: what cannot be listed or removed now is met again.
void remove_ended_writers_temporaries(const fs::path& folder) {
    const auto handle = platform::DirectoryHandle::open(folder);
    if (!handle) return;
    const auto names = handle->list();
    if (!names) return;
    for (const std::string& name : *names)
        if (const auto writer = temporary_writer(name); writer && !platform::process_runs(*writer))
            ignore_failure(handle->remove_file(name), "best effort: the next write tries again");
}

Result<void> store_file(const fs::path& path, std::string_view content) {
    remove_ended_writers_temporaries(path.parent_path());
    auto written = platform::replace_file(path, content, shortcut_mode, temporary_beside(path));
    if (!written) return unexpected(CoreError(std::move(written).error()));
    return {};
}

bool has_control_character(std::string_view text) { return with_controls_as_spaces(text) != text; }

std::string description_of(const CloneInstance& clone) { return "Mirrovane \u2014 " + clone.name; }

DesktopEntryFields desktop_entry_fields(const CloneInstance& clone, const LaunchTarget& target) {
    DesktopEntryFields fields;
    // The stored name may hold control characters, which no entry value can.
    fields.name = with_controls_as_spaces(clone.name.empty() ? sanitize_display_name(clone.name) : clone.name);
    fields.comment = with_controls_as_spaces(description_of(clone));
    fields.program = target.program;
    fields.arguments = target.arguments;
    // The badged picture when it is there; without it the menu shows its own
    // generic icon, as the program itself carries none.
    if (platform::exists_following_links(fs::path(clone.iconPngPath))) fields.icon = clone.iconPngPath;
    // A profile folder named after such a name cannot be written either; the
    // entry then goes without one, as the launch sets the clone's own anyway.
    if (!has_control_character(clone.profileDirectoryPath)) fields.working_folder = clone.profileDirectoryPath;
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
    values.icon_location =
        (platform::exists_following_links(fs::path(clone.iconIcoPath)) ? clone.iconIcoPath : target.program) + ",0";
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

// Launcher entries are small; anything larger is not one of ours and is
// never read whole.
constexpr std::uint64_t largest_shortcut_file = 1 << 20;

// The clone ids a shortcut's target names: the arguments of a desktop
// entry's Exec that read as ids.
std::vector<Uuid> ids_in_exec(const std::string& text) {
    std::vector<Uuid> ids;
    const auto group = read_desktop_entry_group(text);
    if (!group) return ids;
    const auto exec = group->find("Exec");
    if (exec == group->end()) return ids;
    if (const auto arguments = split_exec_arguments(exec->second))
        for (const std::string& argument : *arguments)
            if (auto id = parse_uuid(argument)) ids.push_back(*id);
    return ids;
}

// A .lnk file keeps its arguments as UTF-16LE text; an id is ASCII.
bool link_names_id(const std::string& bytes, const std::string& id) {
    std::string wide;
    for (char c : id) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return bytes.find(wide) != std::string::npos;
}

using Holder = ShortcutHolder;

Holder holder_of(const fs::path& path, const CloneInstance& clone) {
    const auto entry = platform::read_entry(path, platform::Links::DoNotFollow);
    if (!entry || entry->kind != platform::EntryKind::File || entry->size > largest_shortcut_file)
        return Holder::NoClone;
    const auto content = platform::read_whole_file(path);
    if (!content) return Holder::NoClone;
    switch (platform::shortcut_format()) {
        case platform::ShortcutFormat::DesktopEntry: {
            const std::vector<Uuid> ids = ids_in_exec(*content);
            if (std::find(ids.begin(), ids.end(), clone.id) != ids.end()) return Holder::ThisClone;
            return ids.empty() ? Holder::NoClone : Holder::OtherClone;
        }
        case platform::ShortcutFormat::WindowsLink:
            // Another clone's link cannot be told from any other link here.
            return link_names_id(*content, uuid_to_string(clone.id)) ? Holder::ThisClone : Holder::OtherClone;
    }
    return Holder::NoClone;
}

bool is_free(const fs::path& path) { return !platform::read_entry(path, platform::Links::DoNotFollow); }

// A clone's shortcut in `folder` under the clean display name; when another
// clone's entry already holds that name, under the name with the first 8
// characters of the clone's id, as its profile folder has.
// An entry of its own under either name is found again where it stands.
fs::path own_shortcut_path(const fs::path& folder, const CloneInstance& clone) {
    fs::path plain = folder / shortcut_file_name(clone.name);
    fs::path marked = folder / marked_shortcut_file_name(clone);
    const Holder plain_holder = holder_of(plain, clone);
    if (plain_holder == Holder::ThisClone) return plain;
    if (plain_holder == Holder::OtherClone || shortcut_belongs_to(marked, clone)) return marked;
    // Free, or held by something that is no clone's shortcut, which the
    // write then refuses to replace.
    return plain;
}

// The stored main shortcut path, unless another clone's entry took it over:
// then one of the clone's own beside it.
Result<fs::path> main_shortcut_path(const CloneInstance& clone) {
    if (!clone.shortcutPath.empty()) {
        const fs::path stored(clone.shortcutPath);
        if (holder_of(stored, clone) == Holder::OtherClone) return own_shortcut_path(stored.parent_path(), clone);
        return stored;
    }
    if (auto path = start_menu_shortcut_path(clone)) return *path;
    return unexpected(CoreError::io_text("no folder for the program menu: the home folder cannot be found"));
}

bool may_replace(const fs::path& path, const CloneInstance& clone) {
    return is_free(path) || shortcut_belongs_to(path, clone);
}

void remove_if_own(const fs::path& path, const CloneInstance& clone) {
    if (shortcut_belongs_to(path, clone))
        ignore_failure(platform::remove_entry(path), "best effort: a shortcut may be gone already");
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
    return file_name_from_display_name(name, shortcut_extension());
}

std::string marked_shortcut_file_name(const CloneInstance& clone) {
    return file_name_from_display_name(clone.name,
                                       "-" + uuid_to_string(clone.id).substr(0, 8) + std::string(shortcut_extension()));
}

ShortcutHolder shortcut_holder(const fs::path& path, const CloneInstance& clone) { return holder_of(path, clone); }

bool shortcut_belongs_to(const fs::path& path, const CloneInstance& clone) {
    return holder_of(path, clone) == Holder::ThisClone;
}

std::optional<fs::path> own_menu_folder() {
    auto menu = platform::program_menu_folder();
    if (!menu) return std::nullopt;
    return *menu / own_menu_folder_name;
}

std::optional<fs::path> start_menu_shortcut_path(const CloneInstance& clone) {
    auto folder = own_menu_folder();
    if (!folder) return std::nullopt;
    return own_shortcut_path(*folder, clone);
}

std::optional<fs::path> desktop_shortcut_path(const CloneInstance& clone) {
    auto desktop = platform::known_folder(platform::KnownFolder::Desktop);
    if (!desktop) return std::nullopt;
    return own_shortcut_path(*desktop, clone);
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
    if (!may_replace(main_path, clone))
        return unexpected(CoreError::operation_failed("Shortcut file '" + path_text(main_path) +
                                                      "' belongs to something else and was left as it is"));
    if (auto made = platform::create_directories(main_path.parent_path()); !made)
        return unexpected(CoreError(std::move(made).error()));
    TRY(store_shortcut(main_shortcut));
    if (desktop_shortcut) {
        // The desktop folder is not created, and its shortcut's failure is not reported.
        if (auto path = desktop_shortcut_path(clone); path && may_replace(*path, clone))
            if (auto prepared = prepare_shortcut(*path, clone, target))
                ignore_failure(store_shortcut(*prepared), "best effort: the desktop shortcut is an extra");
    }
    return main_path;
}

Result<bool> pin_to_taskbar(const CloneInstance& clone) {
    fs::path main_entry = clone.shortcutPath;
    if (!platform::exists_following_links(main_entry)) {
        TRY_ASSIGN(main_entry, write_clone_shortcuts(clone, false));
    }
    // Where the desktop has a dock of favourites (GNOME Shell's), it stands
    // for the pinned folder and lists the main entry by its id.
    if (auto id = platform::program_entry_id(main_entry))
        ignore_failure(platform::add_dock_favourite(*id),
                       "best effort: a dock that cannot be written is not reported, like the pin copy");
    const auto pin = taskbar_pin_path(clone.name);
    if (!pin) return true;
    if (platform::is_folder_following_links(pin->parent_path())) {
        if (auto content = platform::read_whole_file(fs::path(clone.shortcutPath)))
            ignore_failure(store_file(*pin, *content),
                           "best effort: a pin that cannot be written leaves the clone unpinned");
    }
    return true;
}

void unpin_from_taskbar(const CloneInstance& clone) {
    if (auto main_entry = main_shortcut_path(clone))
        if (auto id = platform::program_entry_id(*main_entry))
            ignore_failure(platform::remove_dock_favourite(*id),
                           "best effort: a dock entry that stays starts nothing once the clone is gone");
    if (auto pin = taskbar_pin_path(clone.name))
        ignore_failure(platform::remove_entry(*pin),
                       "best effort: a pin that stays starts nothing once the clone is gone");
}

bool is_pinned_to_taskbar(const CloneInstance& clone) {
    if (auto pin = taskbar_pin_path(clone.name); pin && platform::exists_following_links(*pin)) return true;
    if (platform::exists_following_links(fs::path(clone.shortcutPath))) return true;
    // Checked last: the dock is read only for a clone whose main entry is gone.
    const auto main_entry = main_shortcut_path(clone);
    if (!main_entry) return false;
    const auto id = platform::program_entry_id(*main_entry);
    if (!id) return false;
    const auto listed = platform::dock_favourites();
    return listed && std::find(listed->begin(), listed->end(), *id) != listed->end();
}

void follow_renamed_entry_in_dock(const CloneInstance& original, const CloneInstance& renamed) {
    const auto old_id = platform::program_entry_id(fs::path(original.shortcutPath));
    const auto new_id = platform::program_entry_id(fs::path(renamed.shortcutPath));
    if (!old_id || !new_id || *old_id == *new_id) return;
    ignore_failure(platform::replace_dock_favourite(*old_id, *new_id),
                   "best effort: a dock that cannot be written is not reported, like the pin copy");
}

void remove_clone_shortcuts(const CloneInstance& clone) {
    if (!clone.shortcutPath.empty()) remove_if_own(fs::path(clone.shortcutPath), clone);
    // A record whose path names another clone's entry may still have an
    // entry of its own under its names in the menu.
    if (auto path = start_menu_shortcut_path(clone)) remove_if_own(*path, clone);
    if (auto path = desktop_shortcut_path(clone)) remove_if_own(*path, clone);
}

void remove_shortcuts_of_unmade_clone(const CloneInstance& clone, bool pinned) {
    // A making killed mid-write left its temporary in one of these folders.
    for (const auto& folder : {own_menu_folder(), platform::known_folder(platform::KnownFolder::Desktop)})
        if (folder) remove_ended_writers_temporaries(*folder);
    if (pinned) {
        // Only a listing of an entry that is the clone's own: another
        // clone's entry under the same name keeps its place in the dock.
        if (auto main_entry = main_shortcut_path(clone); main_entry && shortcut_belongs_to(*main_entry, clone))
            if (auto id = platform::program_entry_id(*main_entry))
                ignore_failure(platform::remove_dock_favourite(*id),
                               "best effort: a dock listing that stays starts nothing");
        if (auto pin = taskbar_pin_path(clone.name)) remove_if_own(*pin, clone);
    }
    remove_clone_shortcuts(clone);
}

}  // namespace mirrovane::launcher
