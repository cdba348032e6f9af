#pragma once
// Whole profile trees: copying one for a duplicated clone, counting what one
// holds, emptying a clone's cache folders and a clone's disk use. Links (and
// folders where another mount begins) are entries of their own: never
// followed, so the shared links back into the person's real home never lead
// a copy, a count or a removal there.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/json/writer.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/models/status_records.h"

namespace mirrovane::launcher {

struct CacheCleanResult {
    std::uint64_t freedBytes = 0;
    std::uint64_t removedFileCount = 0;
    // As written in the cache list, in cleaning order.
    std::vector<std::string> cleanedDirectories;

    friend bool operator==(const CacheCleanResult&, const CacheCleanResult&) = default;
};

// Its answer form: every key, in declaration order.
void cache_clean_result_to_json(const CacheCleanResult& result, json::Writer& writer);

// The cache folders of a profile, relative to it, in cleaning order.
const std::vector<std::string>& clone_cache_folders();

// Entry names a running browser or Electron program holds its profile with;
// the copy leaves them out at any depth (exact, case-sensitive names).
const std::vector<std::string>& profile_lock_names();

// Copies the tree at `source` to `destination` (whose own path, links on the
// way included, is the caller's choice). Inside the tree: links are made
// again with their target text, regular files are copied (replacing a file
// or link there), FIFOs, sockets and devices are left out, and a link at the
// destination is replaced, never written through. A destination that is the
// source or lies inside it is refused. The first failure to read the source,
// make a folder or copy a file is the Io error; what was copied stays.
Result<void> copy_tree_skipping_locks(const std::filesystem::path& source, const std::filesystem::path& destination);

// Bytes and number of non-folder entries below `path`, links counting
// nothing; byte sums stay at the largest value. Never fails: what cannot be
// read counts as nothing.
std::pair<std::uint64_t, std::uint64_t> measure_tree(const std::filesystem::path& path);

// Empties each listed cache folder of the clone's profile that holds at least
// one byte or file, and makes it again. A folder reached through a link is
// left alone. The short temporary folder the program was handed counts as
// the profile's Temp, but only while the clone is not running: a running
// program keeps its single-instance socket there. Io only when a folder
// cannot be removed (folders emptied before stay emptied).
Result<CacheCleanResult> clean_clone_cache(const CloneInstance& clone);

// The clone's shortcut, icons and profile on disk; never fails.
StorageBreakdown storage_breakdown(const CloneInstance& clone);

// The breakdown of each clone, in order, each equal to storage_breakdown's.
// The folders of all the profiles are counted in parallel on a bounded set
// of threads (one per processor this process may use), so one large profile
// among small ones is shared out too.
std::vector<StorageBreakdown> storage_breakdowns(std::span<const CloneInstance> clones);

}  // namespace mirrovane::launcher
