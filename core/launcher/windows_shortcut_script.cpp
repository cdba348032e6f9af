/*
 * Turns six plain values into a one-line PowerShell script that fills in a shortcut and saves it,
 * and builds the argument list that carries the script. Each value is escaped on its way in,
 * because it lands inside a single-quoted literal that a bare quotation mark would end.
 */
#include "core/launcher/windows_shortcut_script.h"

#include <array>
#include <utility>

namespace mirrovane::launcher {

namespace {

// U+2018 to U+201B in UTF-8: E2 80 98 to E2 80 9B.
bool is_typographic_single_quote(std::string_view text, std::size_t index) {
    // The length test must come first, so that text cut off within a sequence is not read past its
    // end. The casts matter where char is signed: byte 0xE2 would otherwise compare as a negative
    // number.
    return index + 2 < text.size() && static_cast<unsigned char>(text[index]) == 0xE2 &&
           static_cast<unsigned char>(text[index + 1]) == 0x80 && static_cast<unsigned char>(text[index + 2]) >= 0x98 &&
           static_cast<unsigned char>(text[index + 2]) <= 0x9B;
}

}  // namespace

std::string escape_powershell_single_quoted(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (std::size_t index = 0; index < value.size();) {
        if (value[index] == '\'') {
            out += "''";
            ++index;
        } else if (is_typographic_single_quote(value, index)) {
            const std::string_view mark = value.substr(index, 3);
            // The mark is doubled as a whole three-byte character; doubling single bytes would
            // break the UTF-8.
            out.append(mark).append(mark);
            index += 3;
        } else {
            out.push_back(value[index++]);
        }
    }
    return out;
}

std::string windows_shortcut_script(const WindowsShortcutValues& values) {
    // Each fragment closes the literal before it and opens the next one, so text and value must
    // stay paired in this order. The closing Save() call ends the last literal, and the shortcut
    // is written only there.
    const std::array<std::pair<std::string_view, const std::string*>, 6> parts{{
        {"$ws = New-Object -ComObject WScript.Shell; $s = $ws.CreateShortcut('", &values.shortcut_path},
        {"'); $s.TargetPath = '", &values.target},
        {"'; $s.Arguments = '", &values.arguments},
        {"'; $s.Description = '", &values.description},
        {"'; $s.IconLocation = '", &values.icon_location},
        {"'; $s.WorkingDirectory = '", &values.working_folder},
    }};
    std::string script;
    for (const auto& [before, value] : parts) script.append(before).append(escape_powershell_single_quoted(*value));
    script += "'; $s.Save()";
    return script;
}

std::vector<std::string> powershell_arguments(const std::string& script) {
    // PowerShell takes everything after -Command as command text, so options placed behind it
    // would become part of the script.
    return {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script};
}

std::string powershell_failure_text(std::string_view shortcut_path) {
    return "PowerShell failed to write Windows shortcut " + std::string(shortcut_path);
}

}  // namespace mirrovane::launcher
