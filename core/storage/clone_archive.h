#pragma once
// Clone archives: one ZIP file carrying a clone's record (manifest.json) and
// the regular files of its profile folder (under "profile/"), written by the
// export and turned into a new clone by the import.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/storage/clone_archive_reader.h"

namespace mirrovane {

// The largest file an entry carries. The ZIP library marks a deflated entry
// as ZIP64 above this size (deflate may grow its input by a little), and the
// entries of a clone archive carry no ZIP64 marking.
inline constexpr std::uint64_t max_archive_entry_size = 4293656963u;

// The file the archive is written to before it replaces the output: the
// output's last extension replaced by "zip.part" (backup.tar gives
// backup.zip.part, backup gives backup.zip.part).
std::filesystem::path archive_part_path(const std::filesystem::path& output_path);

// Writes the archive to the part file and renames it over `output_path`, so
// an archive already there stays whole until a complete one replaces it.
// Answers the size of the finished archive. Cache folders, lock files, links
// and anything but regular files are left out; a file of more than
// max_archive_entry_size bytes is refused before any byte is written (Io).
// Each entry holds every byte its file has when it is read, however it
// changed since the walk; a file that cannot be read then fails the export
// with an Io error naming its entry.
Result<std::uint64_t> export_clone_archive(const CloneInstance& clone, const std::filesystem::path& output_path);

// For tests: run once between the walk and the first read of a file, so a
// test can change the profile there as a second writer would. Empty to
// remove.
void set_export_after_walk_hook(std::function<void()> hook);

// Makes a new clone from an archive: every check (entry count, manifest,
// entry names, declared sizes) runs before anything is written; then a new
// identity, the profile files extracted (never outside the new profile
// folder, never through links), icons, shortcuts, and the record appended to
// the store. Answers the record as stored.
Result<CloneInstance> import_clone_archive(const std::filesystem::path& archive_path,
                                           const std::filesystem::path& data_root);

using archive::sanitize_archive_entry_path;

}  // namespace mirrovane
