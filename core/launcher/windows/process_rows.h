#pragma once
// Reading the Windows process list tool's CSV output ("/FO CSV /NH" for one
// pid) and the rule that tells whether a listed row is the recorded program.
// Pure functions kept for the Win32 backend, which is not built yet: nothing
// calls them on Linux, where a process is told by its start time instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirrovane::launcher::windows {

// The first line of the output (decoded as UTF-8 with invalid sequences
// replaced, one carriage return dropped at its end) that holds the pid in
// double quotes; nothing when no line does.
std::optional<std::string> find_process_row(std::string_view output, std::uint32_t pid);

// The row's first field: the text between its first two double quotes.
std::string row_image_name(std::string_view row);

// The memory column's digits (every other character dropped) read as KiB and
// turned into bytes, saturating; 0 when there are none or they overflow.
std::uint64_t row_memory_bytes(std::string_view row);

// The last component of a path written with "\" or "/" separators.
std::string_view path_file_name(std::string_view path);

// The listed image is the recorded executable when it equals the
// executable's file name ignoring ASCII letter case, ".exe" being added to a
// file name without an extension.
bool image_name_matches(std::string_view image_name, std::string_view executable);

struct ListedProcess {
    std::uint64_t memoryBytes = 0;
};

// The whole rule: the pid's row, when there is one and it is the recorded
// executable.
std::optional<ListedProcess> match_listed_process(std::string_view output, std::uint32_t pid,
                                                  std::string_view executable);

}  // namespace mirrovane::launcher::windows
