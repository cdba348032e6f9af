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

// A folder as its text names it and as the folder its links lead to, both
// absolute: a kept folder and a target are compared in both forms, so a link
// on either side never hides that they are the same folder.
struct FolderForms {
    LexicalPath named;
    LexicalPath resolved;
};

// The path with links followed as far as it exists and the rest added step
// by step: a folder not made yet still resolves through its linked parent.
LexicalPath resolved_form(const LexicalPath& absolute) {
    LexicalPath existing = absolute;
    std::vector<std::string> rest;
    for (;;) {
        if (const auto canonical = platform::canonical_path(existing.to_path())) {
            LexicalPath resolved = normalize(canonical->string());
            resolved.steps.insert(resolved.steps.end(), rest.rbegin(), rest.rend());
            return resolved;
        }
        if (existing.steps.empty()) return absolute;
        rest.push_back(std::move(existing.steps.back()));
        existing.steps.pop_back();
    }
}

std::optional<FolderForms> forms_of(const LexicalPath& path) {
    auto absolute = absolute_form(path);
    if (!absolute) return std::nullopt;
    LexicalPath resolved = resolved_form(*absolute);
    return FolderForms{std::move(*absolute), std::move(resolved)};
}

std::optional<FolderForms> forms_of(const fs::path& path) {
    if (text::is_blank(path.string())) return std::nullopt;
    return forms_of(normalize(path.string()));
}

bool holds(const FolderForms& outer, const FolderForms& inner) {
    return starts_with_steps(inner.named, outer.named) || starts_with_steps(inner.resolved, outer.resolved);
}

bool same_folder(const FolderForms& one, const FolderForms& other) {
    return one.named.steps == other.named.steps || one.resolved.steps == other.resolved.steps;
}

// Why no removal ever takes the folder, whatever the store holds: the root,
// the home and every folder above it (removing one would take the home with
// it), the data root and, for a profile folder, the folders directly in the
// root and the default profiles root itself. Nothing when it may go.
std::optional<std::string> unsafe_reason(const std::string& stored, ChosenFolder use, LexicalPath& normalized) {
    if (text::is_blank(stored)) return "it is empty";
    if (stored.find('\0') != std::string::npos) return "it holds a NUL byte";
    normalized = normalize(stored);
    if (normalized.steps.empty()) return "it is the file system's root";
    const auto target = forms_of(normalized);
    if (!target) return "it is not an absolute path";
    const bool short_path = normalized.component_count() < 3 || target->named.component_count() < 3;
    if (use == ChosenFolder::ProfileFolder && short_path) return "it lies directly in the file system's root";
    if (const auto home = platform::known_folder(platform::KnownFolder::Profile)) {
        if (const auto home_forms = forms_of(*home); home_forms && holds(*target, *home_forms))
            return "it is the home folder or a folder above it (" + path_to_text(*home) + ")";
    }
    std::vector<KeptFolder> roots{{data_root(), "the data root"}};
    if (use == ChosenFolder::ProfileFolder) roots.push_back({default_profiles_root(), "the default profiles root"});
    for (const KeptFolder& root : roots) {
        if (const auto root_forms = forms_of(root.path); root_forms && same_folder(*target, *root_forms))
            return "it is " + root.role + " (" + path_to_text(root.path) + ")";
    }
    return std::nullopt;
}

// The folder set of the program itself and the user's own folders that the
// program or the session relies on, which every removal keeps. A profiles
// root may be the default one.
std::vector<KeptFolder> own_folders(ChosenFolder use) {
    std::vector<KeptFolder> kept{{data_root(), "the data root"}};
    if (use == ChosenFolder::ProfileFolder) kept.push_back({default_profiles_root(), "the default profiles root"});
    if (auto menu = own_menu_folder()) kept.push_back({*menu, "the launcher-entry folder"});
    if (auto config = platform::known_folder(platform::KnownFolder::RoamingAppData))
        kept.push_back({*config, "$XDG_CONFIG_HOME"});
    if (auto runtime = platform::absolute_path_variable("XDG_RUNTIME_DIR"))
        kept.push_back({*runtime, "$XDG_RUNTIME_DIR"});
    return kept;
}

struct KeptForms {
    const KeptFolder* folder;
    FolderForms forms;
};

std::vector<KeptForms> forms_of_kept(const std::vector<KeptFolder>& kept) {
    std::vector<KeptForms> all;
    for (const KeptFolder& folder : kept)
        if (auto forms = forms_of(folder.path)) all.push_back({&folder, std::move(*forms)});
    return all;
}

// Whether what lies inside a kept folder is kept with it: only inside a
// folder that could be a clone's own, so that a record naming the home or
// the data root never keeps every other clone from going.
bool keeps_its_inside(const KeptForms& kept, const std::vector<KeptForms>& own) {
    if (!kept.folder->inside_kept_too) return false;
    LexicalPath normalized;
    if (unsafe_reason(kept.folder->path.string(), ChosenFolder::ProfileFolder, normalized)) return false;
    return std::none_of(own.begin(), own.end(),
                        [&](const KeptForms& folder) { return holds(kept.forms, folder.forms); });
}

// How the target takes one of the kept folders, in the words of a refusal;
// nothing when it leaves them all alone.
std::optional<std::string> kept_folder_reason(const LexicalPath& normalized, const std::vector<KeptFolder>& kept,
                                              ChosenFolder use) {
    const auto target = forms_of(normalized);
    if (!target) return std::nullopt;
    const std::vector<KeptFolder> own_list = own_folders(use);
    const std::vector<KeptForms> own = forms_of_kept(own_list);
    const std::vector<KeptForms> given = forms_of_kept(kept);
    for (const std::vector<KeptForms>* group : {&own, &given}) {
        for (const KeptForms& folder : *group) {
            std::string_view taking;
            if (holds(*target, folder.forms)) taking = "it is or holds ";
            // The cheap comparison first: whether a folder keeps its inside
            // resolves more folders, and only one that holds the target asks.
            else if (holds(folder.forms, *target) && keeps_its_inside(folder, own)) taking = "it lies inside ";
            else continue;
            return std::string(taking) + folder.folder->role + " (" + path_to_text(folder.folder->path) + ")";
        }
    }
    return std::nullopt;
}

std::optional<CoreError> refuse_kept_folder(const std::string& stored, const LexicalPath& normalized,
                                            const std::vector<KeptFolder>& kept, std::string_view refusal) {
    const auto reason = kept_folder_reason(normalized, kept, ChosenFolder::ProfileFolder);
    if (!reason) return std::nullopt;
    return CoreError::operation_failed("Profile folder '" + stored + "' " + std::string(refusal) + ": " + *reason);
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
    if (unsafe_reason(clone.profileDirectoryPath, ChosenFolder::ProfileFolder, normalized))
        return unexpected(CoreError::unsafe_path_operation(clone.profileDirectoryPath));
    if (auto refused = refuse_kept_folder(clone.profileDirectoryPath, normalized, kept, refusal))
        return unexpected(*refused);
    return {};
}

Result<void> remove_profile_folder(const CloneInstance& clone, const std::vector<KeptFolder>& kept) {
    LexicalPath normalized;
    if (unsafe_reason(clone.profileDirectoryPath, ChosenFolder::ProfileFolder, normalized))
        return unexpected(CoreError::unsafe_path_operation(clone.profileDirectoryPath));
    const fs::path target = normalized.to_path();
    if (!platform::read_entry(target, platform::Links::DoNotFollow)) return {};
    if (auto refused = refuse_kept_folder(clone.profileDirectoryPath, normalized, kept, "was not removed"))
        return unexpected(*refused);
    return remove_tree_no_follow(target);
}

std::optional<std::string> never_chosen_reason(const std::string& folder, ChosenFolder use,
                                               const std::vector<KeptFolder>& kept) {
    if (!text::is_blank(folder) && !fs::path(folder).is_absolute()) return "it is not an absolute path";
    LexicalPath normalized;
    if (auto unsafe = unsafe_reason(folder, use, normalized)) return unsafe;
    return kept_folder_reason(normalized, kept, use);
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
