#pragma once
// Clone archives: one ZIP file carrying a clone's record (manifest.json) and
// the regular files of its profile folder (under "profile/"), written by the
// export and turned into a new clone by the import.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/storage/clone_archive_reader.h"

namespace mirrovane {

// The largest file an entry carries. The ZIP library marks a deflated entry
// as ZIP64 above this size (deflate may grow its input by a little), and the
// entries of a clone archive carry no ZIP64 marking.
inline constexpr std::uint64_t max_archive_entry_size = 4293656963u;

// Writes the archive into a file without a name in the output's folder and
// gives it the output's name only once it is complete, so an archive already
// there stays whole until a complete one replaces it, and a failed or killed
// export leaves nothing; no other file is touched. Returns the size of the
// finished archive. An output inside the data root (a store file) or inside
// the clone's own profile folder, links resolved, is refused before anything
// is written (an operation error naming the path), and so is an output that
// stands and is not a regular file once its links are followed (a device, a
// FIFO, a folder), which is never opened. Cache folders, lock
// files, links and anything but regular files are left out; a file of more
// than max_archive_entry_size bytes is refused before any byte is written
// (Io). A file gone by the time it is opened is left out, as if the walk had
// not met it; each entry holds its file's bytes up to the size it had when it
// was opened. A file that cannot be read fails the export with an Io error
// naming its entry.
Result<std::uint64_t> export_clone_archive(const CloneInstance& clone, const std::filesystem::path& output_path);

// Makes a new clone from an archive: every check (entry count, manifest,
// entry names, declared sizes, and their total against the free space of the
// profile folder's file system) runs before anything is written; then a new
// identity, the profile files extracted (never outside the new profile
// folder, never through links), icons, shortcuts, and the record appended to
// the store. A failure after the first write removes what the import wrote
// (the profile folder it made, icons, shortcuts); the store is changed only
// by the final append. Returns the record as stored.
Result<CloneInstance> import_clone_archive(const std::filesystem::path& archive_path,
                                           const std::filesystem::path& data_root);

using archive::sanitize_archive_entry_path;

// For tests only: process-wide seams of the export and the import, so a test
// can act at a moment no real run lets it choose. Each holds until it is set
// again; empty removes it.
namespace testing {

// Runs once between the export's walk and the first read of a file, so a
// test can change the profile there as a second writer would.
void set_export_after_walk_hook(std::function<void()> hook);
// Runs with the entry's name right after each file is opened for its entry,
// from whichever worker opened it.
void set_export_after_open_hook(std::function<void(const std::string&)> hook);
// The free space the import compares the archive's declared total with,
// instead of the file system's (nothing: the file system's).
void set_import_free_space_hook(std::function<std::optional<std::uint64_t>()> hook);

}  // namespace testing

}  // namespace mirrovane
