#pragma once
// Whole-file reads and crash-safe replacement. A path holding a NUL byte never
// reaches a system call: it is refused with an IO error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "core/platform/file_types.h"

namespace mirrovane::platform {

// IoError for a path that holds a NUL byte, or nothing when the path is usable.
std::optional<IoError> refuse_unusable_path(const std::filesystem::path& path);

// True when the error only says that the file is not there ("not found" or
// "not a directory" on the way to it). Any other failure is a real IO error.
bool is_missing(const IoError& error);

Expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);

// What a replaced file must survive. Other processes see the old content or
// the new, never a part, either way. A Durable file also survives a power
// loss: it is fsync-ed before the rename and its folder after. A ThisBoot file
// only matters while the processes it describes can run (a process-id
// record), and a power loss ends them all, so it spares the two syncs.
enum class Durability { Durable, ThisBoot };

// rename(2) of `from` over `to` (replacing a file there); a Durable rename
// then flushes the folder of `to`, so the new name survives a power loss.
Expected<void, IoError> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                         Durability durability = Durability::Durable);

// Writes `content` fully to `temporary` (created with `mode`), fsyncs it,
// renames it over `target` and fsyncs the folder (no syncs for ThisBoot).
Expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content,
                                     FileMode mode, const std::filesystem::path& temporary,
                                     Durability durability = Durability::Durable);

// Creates the folder and its missing parents; new folders get `mode`.
Expected<void, IoError> create_directories(const std::filesystem::path& folder, FileMode mode = 0777);

}  // namespace mirrovane::platform
