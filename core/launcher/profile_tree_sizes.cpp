#include "core/launcher/profile_trees.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/saturating_add.h"
#include "core/platform/entries.h"
#include "core/platform/tree_walk.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::EntryStatus;
using platform::Links;

namespace {

// One entered folder of a size count: its handle, its listing and how far
// the count got. Frames live on the heap, so a deep tree cannot overflow the
// call stack, and only the folders on the current path are held open.
struct CountFrame {
    DirectoryHandle folder;
    std::vector<std::string> names;
    std::size_t next = 0;
};

// The folder `name` inside `parent` when it is still the folder that was
// looked at; a link or a folder swapped in since is never entered.
std::optional<CountFrame> enter_for_count(const DirectoryHandle& parent, std::string_view name,
                                          const EntryStatus& seen) {
    auto folder = parent.open_folder(name);
    if (!folder || folder->device() != seen.device || folder->inode() != seen.inode) return std::nullopt;
    auto names = folder->list();
    if (!names) return std::nullopt;
    return CountFrame{std::move(*folder), std::move(*names), 0};
}

std::uint64_t entry_size(const std::string& path) {
    if (path.empty()) return 0;
    const auto entry = platform::read_entry(fs::path(path), Links::DoNotFollow);
    return entry ? entry->size : 0;
}

}  // namespace

// Counted on folder handles directly rather than through the general walk,
// which builds each entry's relative path: on a profile of many small files
// that costs more than reading the entries.
std::pair<std::uint64_t, std::uint64_t> measure_tree(const fs::path& path) {
    const auto root = platform::split_entry_path(path);
    if (!root) return {0, 0};
    auto holder = DirectoryHandle::open(root->folder);
    if (!holder) return {0, 0};
    const auto root_status = holder->entry(root->name);
    if (!root_status) return {0, 0};

    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    const auto count = [&](const EntryStatus& entry) {
        bytes = saturating_add(bytes, entry.size);
        files = saturating_add(files, 1);
    };
    std::vector<CountFrame> stack;
    switch (root_status->kind) {
        case EntryKind::Link:
        case EntryKind::MountPoint: return {0, 0};
        case EntryKind::File:
        case EntryKind::Other: count(*root_status); return {bytes, files};
        case EntryKind::Directory:
            if (auto frame = enter_for_count(*holder, root->name, *root_status))
                stack.push_back(std::move(*frame));
            break;
    }
    while (!stack.empty()) {
        CountFrame& top = stack.back();
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = top.names[top.next++];
        const auto entry = top.folder.entry(name);
        if (!entry) continue;
        switch (entry->kind) {
            case EntryKind::Link:
            case EntryKind::MountPoint: break;
            case EntryKind::File:
            case EntryKind::Other: count(*entry); break;
            case EntryKind::Directory:
                if (auto frame = enter_for_count(top.folder, name, *entry)) stack.push_back(std::move(*frame));
                break;
        }
    }
    return {bytes, files};
}

StorageBreakdown storage_breakdown(const CloneInstance& clone) {
    StorageBreakdown breakdown;
    breakdown.shortcutExists = platform::exists_following_links(fs::path(clone.shortcutPath));
    breakdown.shortcutBytes = entry_size(clone.shortcutPath);
    breakdown.iconBytes = saturating_add(entry_size(clone.iconPngPath), entry_size(clone.iconIcoPath));
    if (platform::is_folder_following_links(fs::path(clone.profileDirectoryPath))) {
        breakdown.profileExists = true;
        std::tie(breakdown.profileDataBytes, breakdown.profileFileCount) =
            measure_tree(fs::path(clone.profileDirectoryPath));
    }
    breakdown.totalBytes =
        saturating_add(saturating_add(breakdown.shortcutBytes, breakdown.iconBytes), breakdown.profileDataBytes);
    return breakdown;
}

}  // namespace mirrovane::launcher
