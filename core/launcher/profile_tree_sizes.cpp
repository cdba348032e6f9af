#include "core/launcher/profile_trees.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher/saturating_add.h"
#include "core/platform/entries.h"
#include "core/platform/thread.h"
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
    std::vector<platform::ListedEntry> entries;
    std::size_t next = 0;
};

// The folder `name` inside `parent`; a link, a mount point or anything but a
// folder is never entered (the open itself refuses them).
std::optional<CountFrame> enter_for_count(const DirectoryHandle& parent, std::string_view name) {
    auto folder = parent.open_folder(name);
    if (!folder) return std::nullopt;
    auto entries = folder->list_with_kinds();
    if (!entries) return std::nullopt;
    return CountFrame{std::move(*folder), std::move(*entries), 0};
}

std::uint64_t entry_size(const std::string& path) {
    if (path.empty()) return 0;
    const auto entry = platform::read_entry(fs::path(path), Links::DoNotFollow);
    return entry ? entry->size : 0;
}

struct TreeCount {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;

    void add(std::uint64_t size) {
        bytes = saturating_add(bytes, size);
        files = saturating_add(files, 1);
    }
};

// One listed entry of a folder being counted: the listing's kind spares the
// status read of every folder, link and special file; only a regular file's
// size (or a kind the listing did not tell) needs one.
void count_entry(std::vector<CountFrame>& stack, TreeCount& count) {
    CountFrame& top = stack.back();
    const platform::ListedEntry& listed = top.entries[top.next++];
    std::optional<EntryKind> kind = listed.kind;
    std::uint64_t size = 0;
    if (!kind || *kind == EntryKind::File) {
        const auto entry = top.folder.entry(listed.name);
        if (!entry) return;
        kind = entry->kind;
        size = entry->size;
    }
    switch (*kind) {
        case EntryKind::Link:
        case EntryKind::MountPoint: break;
        case EntryKind::File:
        case EntryKind::Other: count.add(size); break;
        case EntryKind::Directory:
            if (auto frame = enter_for_count(top.folder, listed.name)) stack.push_back(std::move(*frame));
            break;
    }
}

}  // namespace

// Counted on folder handles directly rather than through the general walk,
// which builds each entry's relative path and reads every entry's status: on
// a profile of many small files that costs more than reading the entries.
std::pair<std::uint64_t, std::uint64_t> measure_tree(const fs::path& path) {
    const auto root = platform::split_entry_path(path);
    if (!root) return {0, 0};
    auto holder = DirectoryHandle::open(root->folder);
    if (!holder) return {0, 0};
    const auto root_status = holder->entry(root->name);
    if (!root_status) return {0, 0};

    TreeCount count;
    std::vector<CountFrame> stack;
    switch (root_status->kind) {
        case EntryKind::Link:
        case EntryKind::MountPoint: return {0, 0};
        case EntryKind::File:
        case EntryKind::Other: count.add(root_status->size); return {count.bytes, count.files};
        case EntryKind::Directory:
            if (auto frame = enter_for_count(*holder, root->name)) {
                // The root must still be the folder that was looked at.
                if (frame->folder.device() != root_status->device || frame->folder.inode() != root_status->inode)
                    return {0, 0};
                stack.push_back(std::move(*frame));
            }
            break;
    }
    while (!stack.empty()) {
        if (stack.back().next == stack.back().entries.size()) {
            stack.pop_back();
            continue;
        }
        count_entry(stack, count);
    }
    return {count.bytes, count.files};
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

std::vector<StorageBreakdown> storage_breakdowns(std::span<const CloneInstance> clones) {
    std::vector<StorageBreakdown> breakdowns(clones.size());
    // Each clone's breakdown is its own task and lands in its own slot, so
    // the answer is the same however the tasks fall to the workers.
    std::atomic<std::size_t> next{0};
    const std::size_t workers = std::min(clones.size(), platform::usable_processor_count());
    platform::run_workers(workers, [&](std::size_t) {
        for (std::size_t index = next++; index < clones.size(); index = next++)
            breakdowns[index] = storage_breakdown(clones[index]);
    });
    return breakdowns;
}

}  // namespace mirrovane::launcher
