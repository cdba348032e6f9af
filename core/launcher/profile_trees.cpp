#include "core/launcher/profile_trees.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/json/record.h"
#include "core/launcher/clone_process.h"
#include "core/launcher/profile_folders.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/tree_walk.h"
#include "core/saturating_add.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::EntryStatus;
using platform::Links;
using platform::WalkEntry;
using platform::WalkStep;

namespace {

// Folders the copy and the cleaning make hold browser sessions and keys: private to the user.
constexpr platform::FileMode private_folder_mode = 0700;
constexpr std::string_view profile_temp_folder = "Temp";

// Inode numbers are unique only within one device, so both must match. Comparing them instead of
// path text also recognises one folder reached under two different paths.
bool is_same_object(const EntryStatus& left, const EntryStatus& right) {
    return left.device == right.device && left.inode == right.inode;
}

// Compares whole names, so "lockfile" matches but "lockfile.bak" does not and is copied.
bool is_lock_name(std::string_view name) {
    const auto& names = profile_lock_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

IoError copy_into_itself(const fs::path& destination) {
    return IoError::with_text("cannot copy a folder into itself: " + path_to_text(destination));
}

// The destination, or a folder it would be made in, is the source itself
// (links on the destination's way followed, since the copy would land
// wherever they lead).
bool lies_inside(const fs::path& destination, const EntryStatus& source) {
    fs::path step = destination;
    // Goes up one parent at a time. For "/a/b/c" it looks at "/a/b/c", "/a/b", "/a" and "/", so a
    // source of "/a" is found at the third step. A step that cannot be read, such as a destination
    // not made yet, is passed over and its parents are still checked.
    for (;;) {
        if (auto there = platform::read_entry(step, Links::Follow); there && is_same_object(*there, source))
            return true;
        const fs::path parent = step.parent_path();
        if (parent.empty() || parent == step) break;
        step = parent;
    }
    // A relative path runs out before reaching the folder it starts from: "x/y" gives "x/y" and
    // "x", then an empty parent. The current folder is therefore looked at separately.
    if (destination.is_relative())
        if (auto here = platform::read_entry(".", Links::Follow); here && is_same_object(*here, source)) return true;
    return false;
}

// Makes a link again at the destination with the same target text. A link
// that cannot be read or made is left out.
void copy_link(const DirectoryHandle& from, std::string_view name, const DirectoryHandle& into) {
    if (auto target = from.read_link(name))
        ignore_failure(into.make_link(name, *target),
                       "best effort: a link that cannot be made is left out of the copy");
}

// The folder `name` inside `into`, made when missing. A link there is
// replaced by a real folder, so nothing is written through it into the
// place it points at.
Expected<DirectoryHandle, IoError> destination_folder(const DirectoryHandle& into, std::string_view name,
                                                      const fs::path& relative) {
    auto there = into.entry(name);
    if (there) {
        // A folder already there is kept, and the copy is merged into it.
        if (there->kind == EntryKind::Directory) return into.open_folder(name);
        if (there->kind != EntryKind::Link)
            return unexpected(IoError::with_text("something other than a folder stands at " + path_to_text(relative)));
        // Removes the link itself, then falls through to make a real folder under the same name.
        TRY(into.remove_file(name));
    } else if (!platform::is_missing(there.error())) {
        // Only a missing entry means the name is free; any other error ends the copy.
        return unexpected(there.error());
    }
    return into.make_folder(name, private_folder_mode);
}

class CopyVisitor final : public platform::TreeVisitor {
public:
    explicit CopyVisitor(fs::path destination) : destination_(std::move(destination)) {}

    Expected<WalkStep, IoError> visit(const WalkEntry& entry, const DirectoryHandle& parent) override {
        if (entry.depth == 0) return visit_root(entry, parent);
        // Comes after the root check, so a source that itself bears a lock name is still copied.
        if (is_lock_name(entry.name)) return WalkStep::SkipChildren;
        const DirectoryHandle& into = folders_.back();
        switch (entry.status.kind) {
            case EntryKind::Link: copy_link(parent, entry.name, into); return WalkStep::SkipChildren;
            case EntryKind::Directory: {
                // The walk has come upon the destination root inside the source. Going on would
                // copy the copy into itself.
                if (is_same_object(entry.status, destination_root_)) return unexpected(copy_into_itself(destination_));
                TRY_ASSIGN(DirectoryHandle folder, destination_folder(into, entry.name, entry.relative));
                // This may move the vector's storage and leave `into` dangling, so `into` must not
                // be used after it.
                folders_.push_back(std::move(folder));
                return WalkStep::Continue;
            }
            case EntryKind::File:
                TRY(parent.copy_file_to(entry.name, entry.status, into, entry.name));
                return WalkStep::SkipChildren;
            case EntryKind::MountPoint:
            case EntryKind::Other: return WalkStep::SkipChildren;
        }
        return WalkStep::SkipChildren;
    }

    Expected<void, IoError> leave(const WalkEntry&, const DirectoryHandle&) override {
        folders_.pop_back();
        return {};
    }

private:
    Expected<WalkStep, IoError> visit_root(const WalkEntry& entry, const DirectoryHandle& parent) {
        switch (entry.status.kind) {
            case EntryKind::Link:
                if (auto target = parent.read_link(entry.name))
                    ignore_failure(platform::create_symbolic_link(*target, destination_),
                                   "best effort: a link that cannot be made is left out of the copy");
                return WalkStep::SkipChildren;
            case EntryKind::Directory: {
                if (lies_inside(destination_, entry.status)) return unexpected(copy_into_itself(destination_));
                TRY(platform::create_directories(destination_, private_folder_mode));
                TRY_ASSIGN(DirectoryHandle folder, DirectoryHandle::open(destination_));
                destination_root_.device = folder.device();
                destination_root_.inode = folder.inode();
                if (is_same_object(entry.status, destination_root_)) return unexpected(copy_into_itself(destination_));
                folders_.push_back(std::move(folder));
                return WalkStep::Continue;
            }
            case EntryKind::File: return copy_root_file(entry, parent);
            case EntryKind::MountPoint:
            case EntryKind::Other: return WalkStep::SkipChildren;
        }
        return WalkStep::SkipChildren;
    }

    // A source that is a single file takes the destination's last component as its new name,
    // inside a parent folder made when missing. `folders_` stays empty, as nothing below the root
    // is visited.
    Expected<WalkStep, IoError> copy_root_file(const WalkEntry& entry, const DirectoryHandle& parent) {
        const auto target = platform::split_entry_path(destination_);
        if (!target) return unexpected(IoError::with_text("no file name to copy to: " + path_to_text(destination_)));
        TRY(platform::create_directories(target->folder, private_folder_mode));
        TRY_ASSIGN(DirectoryHandle into, DirectoryHandle::open(target->folder));
        TRY(parent.copy_file_to(entry.name, entry.status, into, target->name));
        return WalkStep::SkipChildren;
    }

    fs::path destination_;
    // Starts with all bits set in both numbers, so that it stands for no real folder until
    // `visit_root` fills it in.
    EntryStatus destination_root_{EntryKind::Other, 0, ~std::uint64_t{0}, ~std::uint64_t{0}};
    std::vector<DirectoryHandle> folders_;  // where the current folder's entries go
};

// The cache folder exists as a real folder, reached from the profile through
// real folders only: a link anywhere on the way (a junction at
// "UserData/Cache", or "UserData" itself pointing elsewhere) leaves it alone.
bool is_real_folder_below(const fs::path& profile, std::string_view relative) {
    fs::path step = profile;
    std::size_t start = 0;
    // Checks one component per pass. "UserData/Cache" gives "UserData" (0 to 8), then "Cache" (9
    // to 14); the start then becomes 15, past the length of 14, and the loop ends. The profile
    // folder itself is not checked here.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        step /= relative.substr(start, end - start);
        const auto entry = platform::read_entry(step, Links::DoNotFollow);
        if (!entry || entry->kind != EntryKind::Directory) return false;
        start = end + 1;
    }
    return true;
}

constexpr auto cache_clean_result_fields = json::describe_record<CacheCleanResult>(
    "CacheCleanResult", json::required<&CacheCleanResult::freedBytes>("freedBytes"),
    json::required<&CacheCleanResult::removedFileCount>("removedFileCount"),
    json::required<&CacheCleanResult::cleanedDirectories>("cleanedDirectories"));

}  // namespace

void cache_clean_result_to_json(const CacheCleanResult& result, json::Writer& writer) {
    json::write_record(writer, result, cache_clean_result_fields);
}

const std::vector<std::string>& clone_cache_folders() {
    // Parts must be separated by '/', which `is_real_folder_below` splits on. The same text is
    // reported in `cleanedDirectories`.
    static const std::vector<std::string> folders{
        "Temp",
        "Home/.cache",
        "UserData/Cache",
        "UserData/Code Cache",
        "UserData/GPUCache",
        "UserData/DawnCache",
        "UserData/DawnGraphiteCache",
        "UserData/DawnWebGPUCache",
        "UserData/ShaderCache",
        "UserData/GrShaderCache",
        "UserData/CachedData",
        "UserData/Crashpad",
        "UserData/Default/Cache",
        "UserData/Default/Code Cache",
        "UserData/Default/GPUCache",
        "UserData/Default/Service Worker/CacheStorage",
        "UserData/Default/Service Worker/ScriptCache",
    };
    return folders;
}

const std::vector<std::string>& profile_lock_names() {
    static const std::vector<std::string> names{"SingletonLock", "SingletonCookie", "SingletonSocket", "lockfile"};
    return names;
}

Result<void> copy_tree_skipping_locks(const fs::path& source, const fs::path& destination) {
    CopyVisitor visitor(destination);
    TRY(platform::walk_tree(source, visitor));
    return {};
}

Result<CacheCleanResult> clean_clone_cache(const CloneInstance& clone) {
    CacheCleanResult result;
    if (!platform::is_folder_following_links(fs::path(clone.profileDirectoryPath))) return result;
    const fs::path profile(clone.profileDirectoryPath);
    for (const std::string& relative : clone_cache_folders()) {
        std::vector<fs::path> folders;
        if (is_real_folder_below(profile, relative)) folders.push_back(profile / relative);
        // The program was handed its short temporary folder in place of the
        // profile's Temp, so its temporary files are there: it is cleaned
        // and reported as Temp. While the program runs, its single-instance
        // socket is there too, and without it the next launch would start a
        // second instance on the same profile, so the folder is left alone.
        if (relative == profile_temp_folder && !read_runtime_status(clone).isRunning) {
            std::vector<fs::path> short_folders = short_temp_folders(clone);
            folders.insert(folders.end(), short_folders.begin(), short_folders.end());
        }
        bool emptied = false;
        for (const fs::path& folder : folders) {
            const auto [bytes, files] = measure_tree(folder);
            if (bytes == 0 && files == 0) continue;
            TRY(remove_tree_no_follow(folder));
            ignore_failure(platform::create_directories(folder, private_folder_mode),
                           "best effort: the program makes its cache folder again when it is missing");
            result.freedBytes = saturating_add(result.freedBytes, bytes);
            result.removedFileCount = saturating_add(result.removedFileCount, files);
            emptied = true;
        }
        if (emptied) result.cleanedDirectories.push_back(relative);
    }
    return result;
}

}  // namespace mirrovane::launcher
