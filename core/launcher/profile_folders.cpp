#include "core/launcher/profile_folders.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/files.h"
#include "core/platform/platform.h"
#include "core/platform/programs.h"
#include "core/platform/tree_walk.h"
#include "core/text/unicode.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::WalkEntry;
using platform::WalkStep;

namespace {

// Profile folders hold browser sessions and keys: private to the user.
constexpr platform::FileMode profile_folder_mode = 0700;

struct ShareRow {
    bool SymlinkShareOptions::*flag;
    std::string_view name;
};
constexpr std::array<ShareRow, 7> share_rows{{
    {&SymlinkShareOptions::shareDesktop, "Desktop"},
    {&SymlinkShareOptions::shareDocuments, "Documents"},
    {&SymlinkShareOptions::shareDownloads, "Downloads"},
    {&SymlinkShareOptions::shareSsh, ".ssh"},
    {&SymlinkShareOptions::shareGitConfig, ".gitconfig"},
    {&SymlinkShareOptions::shareDocker, ".docker"},
    {&SymlinkShareOptions::shareShellRc, ".zshrc"},
}};

void link_shared_entries(const CloneInstance& clone) {
    const auto home = platform::known_folder(platform::KnownFolder::Profile);
    if (!home) return;
    const fs::path clone_home = fs::path(clone.profileDirectoryPath) / "Home";
    for (const std::string& name : shared_home_entries(clone.symlinkShare)) {
        const fs::path source = *home / name;
        const fs::path link = clone_home / name;
        if (!platform::exists_following_links(source)) continue;
        // Whatever is there already (a folder the program made, a dangling
        // link) is left alone, never replaced.
        if (platform::read_entry(link, platform::Links::DoNotFollow)) continue;
        ignore_failure(platform::create_directories(link.parent_path(), profile_folder_mode),
                       "the link below fails without its folder");
        ignore_failure(platform::create_symbolic_link(source, link),
                       "best effort: an entry not shared leaves the clone its own");
    }
}

// ---- removal rules ----

// A path as its components after lexical normalisation: empty and "." steps
// dropped, ".." taking away the step before it (at the root it stays at the
// root; a relative path keeps its leading "..").
struct LexicalPath {
    bool absolute = false;
    std::vector<std::string> steps;

    std::size_t component_count() const { return steps.size() + (absolute ? 1 : 0); }
    fs::path to_path() const {
        fs::path path = absolute ? fs::path("/") : fs::path();
        for (const std::string& step : steps) path /= step;
        return path;
    }
};

LexicalPath normalize(std::string_view text, LexicalPath base = {}) {
    LexicalPath result = text.starts_with('/') ? LexicalPath{true, {}} : std::move(base);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view step = text.substr(start, end - start);
        if (step == "..") {
            if (!result.steps.empty() && result.steps.back() != "..") result.steps.pop_back();
            else if (!result.absolute) result.steps.emplace_back(step);
        } else if (!step.empty() && step != ".") {
            result.steps.emplace_back(step);
        }
        start = end + 1;
    }
    return result;
}

std::optional<LexicalPath> absolute_form(const LexicalPath& path) {
    if (path.absolute) return path;
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) return std::nullopt;
    return normalize(path.to_path().string(), normalize(here.string()));
}

bool starts_with_steps(const LexicalPath& whole, const LexicalPath& prefix) {
    if (prefix.steps.size() > whole.steps.size()) return false;
    return std::equal(prefix.steps.begin(), prefix.steps.end(), whole.steps.begin());
}

// Folders that are never removed as a profile: the home and every folder
// above it (removing one would take the home with it), the data root and
// the profiles root itself.
bool is_protected_folder(const LexicalPath& absolute) {
    if (const auto home = platform::known_folder(platform::KnownFolder::Profile)) {
        if (starts_with_steps(normalize(home->string()), absolute)) return true;
    }
    for (const fs::path& root : {data_root(), default_profiles_root()}) {
        if (auto root_form = absolute_form(normalize(root.string())); root_form && root_form->steps == absolute.steps)
            return true;
    }
    return false;
}

bool is_unsafe_profile_path(const std::string& stored, LexicalPath& normalized) {
    if (text::is_blank(stored) || stored.find('\0') != std::string::npos) return true;
    normalized = normalize(stored);
    if (normalized.steps.empty()) return true;  // the root, or nothing at all
    if (normalized.component_count() < 3) return true;
    const auto absolute = absolute_form(normalized);
    if (!absolute || absolute->component_count() < 3) return true;
    return is_protected_folder(*absolute);
}

// The folder set of the program itself and the user's own folders that the
// program or the session relies on, which every removal keeps.
std::vector<KeptFolder> own_folders() {
    std::vector<KeptFolder> kept{{data_root(), "the data root"},
                                 {default_profiles_root(), "the default profiles root"}};
    if (auto menu = own_menu_folder()) kept.push_back({*menu, "the launcher-entry folder"});
    if (auto config = platform::known_folder(platform::KnownFolder::RoamingAppData))
        kept.push_back({*config, "$XDG_CONFIG_HOME"});
    if (auto runtime = platform::absolute_path_variable("XDG_RUNTIME_DIR"))
        kept.push_back({*runtime, "$XDG_RUNTIME_DIR"});
    return kept;
}

std::optional<LexicalPath> resolved_form(const fs::path& path) {
    const auto canonical = platform::canonical_path(path);
    if (!canonical) return std::nullopt;
    return normalize(canonical->string());
}

// True when `target` is `kept` or a folder above it, by their texts or,
// where both exist, by the folders they reach with links followed.
bool takes_kept_folder(const LexicalPath& target, const fs::path& target_path, const fs::path& kept) {
    if (text::is_blank(kept.string())) return false;
    if (const auto kept_form = absolute_form(normalize(kept.string()));
        kept_form && starts_with_steps(*kept_form, target))
        return true;
    const auto target_resolved = resolved_form(target_path);
    const auto kept_resolved = target_resolved ? resolved_form(kept) : std::nullopt;
    return kept_resolved && starts_with_steps(*kept_resolved, *target_resolved);
}

std::optional<CoreError> refuse_kept_folder(const std::string& stored, const fs::path& target,
                                            const std::vector<KeptFolder>& kept, std::string_view refusal) {
    const auto absolute = absolute_form(normalize(target.string()));
    if (!absolute) return std::nullopt;
    std::vector<KeptFolder> all = own_folders();
    all.insert(all.end(), kept.begin(), kept.end());
    for (const KeptFolder& folder : all) {
        if (!takes_kept_folder(*absolute, target, folder.path)) continue;
        return CoreError::operation_failed("Profile folder '" + stored + "' " + std::string(refusal) +
                                           ": it is or holds " + folder.role + " (" + path_to_text(folder.path) + ")");
    }
    return std::nullopt;
}

// ---- removal walk ----

// What the walk's removal failed on, so that its error can name it.
class RemovalVisitor final : public platform::TreeVisitor {
public:
    explicit RemovalVisitor(fs::path root) : root_(std::move(root)) {}

    Expected<WalkStep, IoError> visit(const WalkEntry& entry, const DirectoryHandle& parent) override {
        at_ = entry.relative;
        switch (entry.status.kind) {
            case EntryKind::Link:
            case EntryKind::MountPoint:
                // The link goes, never its target. A mount point cannot go;
                // its folder's own removal then reports the error.
                if (!parent.remove_file(entry.name))
                    ignore_failure(parent.remove_folder(entry.name), "the folder's own removal reports what is left");
                return WalkStep::SkipChildren;
            case EntryKind::Directory:
                // Its entries can go only from a folder its owner may list
                // and write; a folder that is not ours stays as it is, and
                // the removal of what it holds reports it.
                if ((entry.status.permissions & owner_access) != owner_access)
                    ignore_failure(parent.set_permissions(entry.name, entry.status.permissions | owner_access),
                                   "the removal of its entries reports a folder left read-only");
                return WalkStep::Continue;
            case EntryKind::File:
            case EntryKind::Other: TRY(parent.remove_file(entry.name)); return WalkStep::SkipChildren;
        }
        return WalkStep::SkipChildren;
    }

    Expected<void, IoError> leave(const WalkEntry& entry, const DirectoryHandle& parent) override {
        at_ = entry.relative;
        return parent.remove_folder(entry.name);
    }

    Expected<void, IoError> root_unreadable(const IoError&) override { return {}; }

    // The entry the walk was at when it failed: the one whose removal failed,
    // or the folder it could not enter or list.
    fs::path failed_path() const { return at_.empty() ? root_ : root_ / at_; }

private:
    static constexpr platform::FileMode owner_access = 0700;
    fs::path root_;
    fs::path at_;
};

}  // namespace

ProfileFolders profile_folders_of(const std::string& profile_directory) {
    const fs::path root(profile_directory);
    const fs::path home = root / "Home";
    return ProfileFolders{
        root,
        root / "UserData",
        home,
        home / ".config",
        home / ".local" / "share",
        home / ".local" / "state",
        home / ".cache",
        home / "AppData" / "Roaming",
        home / "AppData" / "Local",
        root / "Temp",
    };
}

std::vector<fs::path> profile_folder_set(const std::string& profile_directory) {
    ProfileFolders folders = profile_folders_of(profile_directory);
    return {std::move(folders.root),   std::move(folders.user_data), std::move(folders.home),
            std::move(folders.config), std::move(folders.data),      std::move(folders.state),
            std::move(folders.cache),  std::move(folders.roaming),   std::move(folders.local),
            std::move(folders.temp)};
}

std::vector<std::string> shared_home_entries(const SymlinkShareOptions& options) {
    std::vector<std::string> names;
    for (const ShareRow& row : share_rows)
        if (options.*row.flag) names.emplace_back(row.name);
    return names;
}

bool counts_as_link(const platform::EntryStatus& entry) {
    return entry.kind == EntryKind::Link || entry.kind == EntryKind::MountPoint;
}

Result<void> prepare_profile_folders(const CloneInstance& clone) {
    for (const fs::path& folder : profile_folder_set(clone.profileDirectoryPath))
        TRY(platform::create_directories(folder, profile_folder_mode));
    link_shared_entries(clone);
    return {};
}

Result<void> check_profile_folder_removal(const CloneInstance& clone, const std::vector<KeptFolder>& kept,
                                          std::string_view refusal) {
    LexicalPath normalized;
    if (is_unsafe_profile_path(clone.profileDirectoryPath, normalized))
        return unexpected(CoreError::unsafe_path_operation(clone.profileDirectoryPath));
    if (auto refused = refuse_kept_folder(clone.profileDirectoryPath, normalized.to_path(), kept, refusal))
        return unexpected(*refused);
    return {};
}

Result<void> remove_profile_folder(const CloneInstance& clone, const std::vector<KeptFolder>& kept) {
    LexicalPath normalized;
    if (is_unsafe_profile_path(clone.profileDirectoryPath, normalized))
        return unexpected(CoreError::unsafe_path_operation(clone.profileDirectoryPath));
    const fs::path target = normalized.to_path();
    if (!platform::read_entry(target, platform::Links::DoNotFollow)) return {};
    if (auto refused = refuse_kept_folder(clone.profileDirectoryPath, target, kept, "was not removed"))
        return unexpected(*refused);
    return remove_tree_no_follow(target);
}

Result<std::vector<std::string>> foreign_profile_entries(const std::string& profile_directory) {
    auto folder = DirectoryHandle::open(fs::path(profile_directory));
    if (!folder) {
        if (platform::is_missing(folder.error())) return std::vector<std::string>();
        return unexpected(CoreError(std::move(folder).error()));
    }
    TRY_ASSIGN(std::vector<std::string> names, folder->list());
    // The set's own names at the top: the first step of each of its folders.
    std::vector<std::string> own;
    for (const fs::path& member : profile_folder_set(std::string()))
        if (!member.empty()) own.push_back(member.begin()->string());
    std::erase_if(names, [&](const std::string& name) { return std::find(own.begin(), own.end(), name) != own.end(); });
    std::sort(names.begin(), names.end());
    return names;
}

Result<void> remove_tree_no_follow(const fs::path& path) {
    RemovalVisitor visitor(path);
    if (auto walked = platform::walk_tree(path, visitor); !walked)
        return unexpected(CoreError::io_text("'" + path_to_text(visitor.failed_path()) +
                                             "' could not be removed: " + io_error_description(walked.error())));
    return {};
}

}  // namespace mirrovane::launcher
