// Size counts of profile trees. One engine counts one tree or many: folders
// are tasks on a shared stack, taken by as many workers as the count is
// given, each adding into counts of its own that are summed at the end. A
// sum stuck at the largest value stays there whatever the order, so the
// result does not depend on how the folders fell to the workers.

#include "core/launcher/profile_trees.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/entries.h"
#include "core/platform/thread.h"
#include "core/platform/tree_walk.h"
#include "core/saturating_add.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::EntryStatus;
using platform::Links;

namespace {

struct TreeCount {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;

    void add(std::uint64_t size) {
        bytes = saturating_add(bytes, size);
        files = saturating_add(files, 1);
    }

    void add(const TreeCount& other) {
        bytes = saturating_add(bytes, other.bytes);
        files = saturating_add(files, other.files);
    }
};

// A folder still to be counted: `name` inside the open `parent`, or, for a
// tree's root, the path the count was given (opened only when the task is
// taken, so waiting roots hold no descriptors).
struct FolderTask {
    std::shared_ptr<const DirectoryHandle> parent;
    std::string name;
    fs::path root;
    std::size_t tree = 0;
};

// The shared stack of folder tasks. Taking one counts it as in progress
// until its finish; the count is over when the stack is empty and nothing is
// in progress that could still add to it.
class TaskStack {
public:
    explicit TaskStack(std::vector<FolderTask> roots) : pending_(std::move(roots)) {}

    std::optional<FolderTask> take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !pending_.empty() || in_progress_ == 0; });
        if (pending_.empty()) return std::nullopt;
        FolderTask task = std::move(pending_.back());
        pending_.pop_back();
        ++in_progress_;
        return task;
    }

    void finish(std::vector<FolderTask>& found) {
        bool wake = !found.empty();
        {
            const std::lock_guard lock(mutex_);
            for (FolderTask& task : found) pending_.push_back(std::move(task));
            --in_progress_;
            wake = wake || in_progress_ == 0;
        }
        found.clear();
        if (wake) ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<FolderTask> pending_;
    std::size_t in_progress_ = 0;
};

// The entries of one open folder: the listing's kind spares the status read
// of every folder, link and special file; only a regular file's size (or a
// kind the listing did not tell) needs one. Links and mount points count
// nothing; folders become tasks.
void count_listing(const std::shared_ptr<const DirectoryHandle>& folder, std::size_t tree, TreeCount& count,
                   std::vector<FolderTask>& found) {
    auto entries = folder->list_with_kinds();
    if (!entries) return;
    for (platform::ListedEntry& listed : *entries) {
        std::optional<EntryKind> kind = listed.kind;
        std::uint64_t size = 0;
        if (!kind || *kind == EntryKind::File) {
            const auto entry = folder->entry(listed.name);
            if (!entry) continue;
            kind = entry->kind;
            size = entry->size;
        }
        switch (*kind) {
            case EntryKind::Link:
            case EntryKind::MountPoint: break;
            case EntryKind::File:
            case EntryKind::Other: count.add(size); break;
            case EntryKind::Directory: found.push_back(FolderTask{folder, std::move(listed.name), {}, tree}); break;
        }
    }
}

// A tree's root: a file counts itself, a link or mount point nothing, and a
// folder is entered only while it is still the folder that was looked at.
void count_root(const FolderTask& task, TreeCount& count, std::vector<FolderTask>& found) {
    const auto place = platform::split_entry_path(task.root);
    if (!place) return;
    auto holder = DirectoryHandle::open(place->folder);
    if (!holder) return;
    const auto status = holder->entry(place->name);
    if (!status) return;
    switch (status->kind) {
        case EntryKind::Link:
        case EntryKind::MountPoint: return;
        case EntryKind::File:
        case EntryKind::Other: count.add(status->size); return;
        case EntryKind::Directory: break;
    }
    auto folder = holder->open_folder(place->name);
    if (!folder || folder->device() != status->device || folder->inode() != status->inode) return;
    count_listing(std::make_shared<const DirectoryHandle>(std::move(*folder)), task.tree, count, found);
}

// A folder that cannot be opened (a link or a mount point swapped in, one
// gone since its listing) counts nothing.
void count_task(const FolderTask& task, TreeCount& count, std::vector<FolderTask>& found) {
    if (!task.parent) return count_root(task, count, found);
    auto folder = task.parent->open_folder(task.name);
    if (!folder) return;
    count_listing(std::make_shared<const DirectoryHandle>(std::move(*folder)), task.tree, count, found);
}

// The count of each of `roots` (by its place in the list), on `workers` workers.
std::vector<TreeCount> count_trees(const std::vector<fs::path>& roots, std::size_t workers) {
    std::vector<FolderTask> tasks;
    tasks.reserve(roots.size());
    // Reversed, so the stack hands out the first tree first.
    for (std::size_t index = roots.size(); index-- > 0;) tasks.push_back(FolderTask{nullptr, {}, roots[index], index});
    TaskStack stack(std::move(tasks));
    std::vector<std::vector<TreeCount>> counts(workers, std::vector<TreeCount>(roots.size()));
    platform::run_workers(workers, [&](std::size_t worker) {
        std::vector<FolderTask> found;
        while (auto task = stack.take()) {
            count_task(*task, counts[worker][task->tree], found);
            stack.finish(found);
        }
    });
    std::vector<TreeCount> totals(roots.size());
    for (const auto& worker_counts : counts)
        for (std::size_t index = 0; index < roots.size(); ++index) totals[index].add(worker_counts[index]);
    return totals;
}

std::uint64_t entry_size(const std::string& path) {
    if (path.empty()) return 0;
    const auto entry = platform::read_entry(fs::path(path), Links::DoNotFollow);
    return entry ? entry->size : 0;
}

// Everything but the profile's sizes.
StorageBreakdown breakdown_around_profile(const CloneInstance& clone) {
    StorageBreakdown breakdown;
    breakdown.shortcutExists = platform::exists_following_links(fs::path(clone.shortcutPath));
    breakdown.shortcutBytes = entry_size(clone.shortcutPath);
    breakdown.iconBytes = saturating_add(entry_size(clone.iconPngPath), entry_size(clone.iconIcoPath));
    breakdown.profileExists = platform::is_folder_following_links(fs::path(clone.profileDirectoryPath));
    return breakdown;
}

void complete_breakdown(StorageBreakdown& breakdown, const TreeCount& profile) {
    breakdown.profileDataBytes = profile.bytes;
    breakdown.profileFileCount = profile.files;
    breakdown.totalBytes =
        saturating_add(saturating_add(breakdown.shortcutBytes, breakdown.iconBytes), breakdown.profileDataBytes);
}

}  // namespace

// Counted on folder handles directly rather than through the general walk,
// which builds each entry's relative path and reads every entry's status: on
// a profile of many small files that costs more than reading the entries.
std::pair<std::uint64_t, std::uint64_t> measure_tree(const fs::path& path) {
    const TreeCount count = count_trees({path}, 1).front();
    return {count.bytes, count.files};
}

StorageBreakdown storage_breakdown(const CloneInstance& clone) {
    StorageBreakdown breakdown = breakdown_around_profile(clone);
    TreeCount profile;
    if (breakdown.profileExists) {
        const auto [bytes, files] = measure_tree(fs::path(clone.profileDirectoryPath));
        profile = TreeCount{bytes, files};
    }
    complete_breakdown(breakdown, profile);
    return breakdown;
}

std::vector<StorageBreakdown> storage_breakdowns(std::span<const CloneInstance> clones) {
    std::vector<StorageBreakdown> breakdowns;
    breakdowns.reserve(clones.size());
    std::vector<fs::path> profiles;
    std::vector<std::size_t> owners;
    for (const CloneInstance& clone : clones) {
        breakdowns.push_back(breakdown_around_profile(clone));
        if (breakdowns.back().profileExists) {
            profiles.emplace_back(clone.profileDirectoryPath);
            owners.push_back(breakdowns.size() - 1);
        }
    }
    const std::size_t workers = profiles.empty() ? 0 : platform::usable_processor_count();
    const std::vector<TreeCount> counts = count_trees(profiles, workers);
    std::vector<TreeCount> by_clone(clones.size());
    for (std::size_t index = 0; index < owners.size(); ++index) by_clone[owners[index]] = counts[index];
    for (std::size_t index = 0; index < clones.size(); ++index) complete_breakdown(breakdowns[index], by_clone[index]);
    return breakdowns;
}

}  // namespace mirrovane::launcher
