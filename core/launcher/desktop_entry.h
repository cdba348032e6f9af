#pragma once
// Freedesktop Desktop Entry files: the text of the entries written for clones,
// and the reading of the entries that list the user's programs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/core_error.h"

namespace mirrovane::launcher {

// What one entry written for a clone holds. Empty optional keys are left out.
struct DesktopEntryFields {
    std::string name;
    std::string comment;
    std::string program;
    std::vector<std::string> arguments;
    std::string icon;
    std::string working_folder;
    std::string window_class;
};

// The whole file. A value holding a line break, a tab or another control
// character, or bytes that are not UTF-8, cannot be written in this format
// and is refused with an operation error.
Result<std::string> desktop_entry_text(const DesktopEntryFields& fields);

// The text with each control character (C0, DEL and C1) turned into a space:
// the form in which a text made from a display name, which may hold them,
// goes into an entry's Name or Comment.
std::string with_controls_as_spaces(std::string_view text);

// The keys of the "Desktop Entry" group with their values unescaped (the
// string rules: \s \n \t \r \\); localised keys keep their "[locale]" suffix.
// Nothing when the text has no such group.
using DesktopEntryGroup = std::map<std::string, std::string, std::less<>>;
std::optional<DesktopEntryGroup> read_desktop_entry_group(std::string_view text);

// An unescaped Exec value split into its arguments by the quoting rules, with
// "%%" read as "%" and the other field codes dropped (an argument made of
// field codes only disappears). Nothing when a quote is left open.
std::optional<std::vector<std::string>> split_exec_arguments(std::string_view exec);

}  // namespace mirrovane::launcher
