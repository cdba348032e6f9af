#include "core/launcher/app_catalogue.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/launcher/classifier.h"
#include "core/launcher/desktop_entry.h"
#include "core/launcher/shortcuts.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/programs.h"
#include "core/platform/tree_walk.h"
#include "core/text/unicode.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

struct CatalogueRow {
    std::string_view name;
    std::string_view application_id;
};

// Known programs in probe order. Where one program has several install
// locations (machine and user installs), the platform lists them in the order
// in which they win.
constexpr std::array<CatalogueRow, 16> catalogue_rows{{
    {"Google Chrome", "com.google.chrome"},
    {"Microsoft Edge", "com.microsoft.edge"},
    {"Brave Browser", "com.brave.browser"},
    {"Vivaldi", "com.vivaldi.browser"},
    {"Opera", "com.opera.browser"},
    {"Mozilla Firefox", "org.mozilla.firefox"},
    {"Antigravity", "com.google.antigravity"},
    {"Visual Studio Code", "com.microsoft.vscode"},
    {"Cursor", "com.todesktop.cursor"},
    {"Claude", "com.anthropic.claude"},
    {"Discord", "com.discord.app"},
    {"Slack", "com.tinyspeck.slack"},
    {"Notion", "notion.id"},
    {"Obsidian", "md.obsidian"},
    {"Telegram Desktop", "org.telegram.desktop"},
    {"Spotify", "com.spotify.client"},
}};

constexpr std::array<std::string_view, 4> auxiliary_words{"unins", "update", "crash", "helper"};

constexpr std::string_view entry_suffix = ".desktop";

std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<platform::EntryKind> followed_kind(const fs::path& path) {
    auto entry = platform::read_entry(path, platform::Links::Follow);
    if (!entry) return std::nullopt;
    return entry->kind;
}

std::string_view value_of(const DesktopEntryGroup& group, std::string_view key) {
    const auto found = group.find(key);
    return found == group.end() ? std::string_view() : std::string_view(found->second);
}

// The program an Exec word names: an absolute path as it stands, a bare name
// through PATH; a relative path names nothing dependable.
std::optional<fs::path> resolve_program(const std::string& word) {
    if (word.find('/') == std::string::npos) return platform::find_program_in_path(word);
    const fs::path program(word);
    if (!program.is_absolute() || followed_kind(program) != platform::EntryKind::File) return std::nullopt;
    return program;
}

class Collector {
public:
    Collector(std::vector<InstalledApp>& result, SeenNames& seen) : result_(result), seen_(seen) {
        for (const InstalledApp& app : result_) listed_.insert(canonical_key(fs::path(app.executablePath)));
        if (auto own = own_menu_folder()) own_folder_ = *own;
    }

    void probe_rows() {
        for (const CatalogueRow& row : catalogue_rows) {
            for (const fs::path& location : platform::install_locations(row.application_id)) {
                if (!followed_kind(location)) continue;
                offer(row.name, location, row.application_id);
                break;
            }
        }
    }

    void walk_program_entries() {
        for (const fs::path& folder : platform::program_entry_folders()) walk_entry_folder(folder, "");
    }

private:
    // Every candidate, row or entry, is also known by its canonical path, so
    // a program found by its row is not listed again through a link to it.
    static std::string canonical_key(const fs::path& program) {
        return platform::canonical_path(program).value_or(program).native();
    }

    void offer(std::string_view name, const fs::path& program, std::string_view application_id) {
        const std::string program_text = path_text(program);
        // The page hands these texts back to make a clone; a text that is not
        // UTF-8 could not name the same program again.
        if (name.empty() || !text::is_valid_utf8(name) || !text::is_valid_utf8(program_text)) return;
        if (is_own_program(program)) return;
        const std::string key = canonical_key(program);
        if (listed_.count(key)) return;
        if (!seen_.insert(text::to_lower(name)).second) return;
        listed_.insert(key);
        result_.push_back(classify_app(name, program_text, application_id));
    }

    // This program itself, whose installed menu entry sits among the others,
    // is no source for a clone.
    static bool is_own_program(const fs::path& program) {
        const platform::OwnProgramNames& names = platform::own_program_names();
        const std::string file_name = program.filename().string();
        return file_name == names.command_line ||
               std::find(names.desktop.begin(), names.desktop.end(), file_name) != names.desktop.end();
    }

    bool is_own_folder(const fs::path& folder) const {
        if (own_folder_.empty()) return false;
        if (folder.lexically_normal() == own_folder_.lexically_normal()) return true;
        const auto own = platform::canonical_path(own_folder_);
        return own && platform::canonical_path(folder) == own;
    }

    // Entries in subfolders get ids with the folder names joined by "-"; the
    // first entry of an id wins, so a user's entry (hidden or not) shadows the
    // system's entry of the same id.
    void walk_entry_folder(const fs::path& folder, const std::string& id_prefix) {
        auto handle = platform::DirectoryHandle::open(folder);
        if (!handle) return;
        auto names = handle->list();
        if (!names) return;
        for (const std::string& name : *names) {
            const auto status = handle->entry(name);
            if (!status) continue;
            if (status->kind == platform::EntryKind::Directory) {
                if (!is_own_folder(folder / name)) walk_entry_folder(folder / name, id_prefix + name + "-");
                continue;
            }
            if (!name.ends_with(entry_suffix)) continue;
            if (status->kind != platform::EntryKind::File && status->kind != platform::EntryKind::Link) continue;
            const std::string id = id_prefix + name;
            if (!entry_ids_.insert(id).second) continue;
            offer_entry(folder / name, std::string_view(id).substr(0, id.size() - entry_suffix.size()));
        }
    }

    void offer_entry(const fs::path& path, std::string_view application_id) {
        // Only regular files are read: a link to a FIFO would block the scan.
        if (followed_kind(path) != platform::EntryKind::File) return;
        const auto text = platform::read_whole_file(path);
        if (!text) return;
        const auto group = read_desktop_entry_group(*text);
        if (!group || value_of(*group, "Type") != "Application") return;
        for (std::string_view flag : {"NoDisplay", "Hidden", "Terminal"})
            if (value_of(*group, flag) == "true") return;
        // Sandboxed programs cannot reach a profile folder outside their sandbox.
        if (group->count("X-Flatpak") || group->count("X-SnapInstanceName")) return;
        const std::string_view name = value_of(*group, "Name");
        const auto arguments = split_exec_arguments(value_of(*group, "Exec"));
        if (name.empty() || !arguments || arguments->empty()) return;
        const auto program = resolve_program(arguments->front());
        if (!program) return;
        if (is_auxiliary_program_name(text::to_lower(name)) ||
            is_auxiliary_program_name(text::to_lower(path_text(program->stem()))))
            return;
        offer(name, *program, application_id);
    }

    std::vector<InstalledApp>& result_;
    SeenNames& seen_;
    std::set<std::string> listed_;
    std::set<std::string> entry_ids_;
    fs::path own_folder_;
};

}  // namespace

bool is_auxiliary_program_name(std::string_view lowered) {
    return std::any_of(auxiliary_words.begin(), auxiliary_words.end(),
                       [&](std::string_view word) { return lowered.find(word) != std::string_view::npos; });
}

std::optional<std::string> windows_program_stem(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (text::ascii_lower(file_name.substr(dot + 1)) != "exe") return std::nullopt;
    const std::string_view stem = file_name.substr(0, dot);
    if (stem.empty() || !text::is_valid_utf8(stem) || is_auxiliary_program_name(text::to_lower(stem)))
        return std::nullopt;
    return std::string(stem);
}

void collect_installed_apps(std::vector<InstalledApp>& result, SeenNames& seen) {
    Collector collector(result, seen);
    collector.probe_rows();
    collector.walk_program_entries();
}

bool compare_installed_apps(const InstalledApp& a, const InstalledApp& b) {
    if (a.isVerifiedCompatible != b.isVerifiedCompatible) return a.isVerifiedCompatible;
    // std::string compares its bytes as unsigned char.
    return text::to_lower(a.name) < text::to_lower(b.name);
}

std::vector<InstalledApp> scan_installed_apps() {
    std::vector<InstalledApp> result;
    SeenNames seen;
    collect_installed_apps(result, seen);
    std::stable_sort(result.begin(), result.end(), compare_installed_apps);
    return result;
}

}  // namespace mirrovane::launcher
