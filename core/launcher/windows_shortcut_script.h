#pragma once
// The PowerShell run that writes a Windows shortcut (.lnk) through the
// WScript.Shell automation object. Pure text: the Win32 backend runs it with
// the script as one argument of its own, never inside a hand-built command.

#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::launcher {

// The values a shortcut is made of, as plain text.
struct WindowsShortcutValues {
    std::string shortcut_path;
    std::string target;
    std::string arguments;  // already joined with single spaces
    std::string description;
    std::string icon_location;
    std::string working_folder;
};

// Every character that PowerShell takes for a single quotation mark (the
// apostrophe and U+2018 to U+201B) written twice, nothing else changed, so the
// value stays inside one single-quoted string.
std::string escape_powershell_single_quoted(std::string_view value);

// The one-line script that creates or replaces the shortcut.
std::string windows_shortcut_script(const WindowsShortcutValues& values);

// The arguments PowerShell is started with, the script last.
std::vector<std::string> powershell_arguments(const std::string& script);

// The operation error text for a PowerShell run that did not end with 0.
std::string powershell_failure_text(std::string_view shortcut_path);

}  // namespace mirrovane::launcher
