/*
 * Writes the text of a desktop entry and reads one back, with the two directions mirroring each
 * other. Writing checks every value first, then quotes the Exec arguments, and last applies the
 * string escapes to the whole value. Reading goes the other way: the group reader undoes the
 * string escapes, and only its result is fit for the Exec splitter, which undoes the quoting and
 * removes field codes. Swapping the two layers on either side would change backslashes. The
 * functions keep no state between calls.
 */
#include "core/launcher/desktop_entry.h"

#include <array>
#include <utility>

#include "core/text/unicode.h"

namespace mirrovane::launcher {

namespace {

// A value must stay on its one line, and the format is UTF-8 throughout.
std::optional<CoreError> refuse_unwritable(std::string_view key, std::string_view value) {
    for (char c : value) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would pass for
        // control characters without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return CoreError::operation_failed("Desktop entry value of " + std::string(key) +
                                               " contains a line break, tab or other control character");
    }
    if (!text::is_valid_utf8(value))
        return CoreError::operation_failed("Desktop entry value of " + std::string(key) + " is not valid UTF-8");
    return std::nullopt;
}

// The string rules: a backslash is written twice, and a space at either end
// as \s so that readers, which drop the spaces around "=", keep it.
std::string escape_string(std::string_view value) {
    // Spaces inside the value stay as they are: " a b " becomes "\sa b\s".
    std::string out;
    out.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        if (c == '\\') out += "\\\\";
        else if (c == ' ' && (index == 0 || index + 1 == value.size())) out += "\\s";
        else out.push_back(c);
    }
    return out;
}

constexpr std::string_view reserved_in_exec = " \t\n\"'\\><~|&;$*?#()`";

// One Exec argument: "%" doubled (it starts field codes), and double quotes
// around any argument holding a reserved character, inside which the four
// characters " ` $ \ take a backslash.
std::string quote_exec_argument(std::string_view argument) {
    std::string doubled;
    for (char c : argument) {
        doubled.push_back(c);
        if (c == '%') doubled.push_back('%');
    }
    // An empty argument falls through to the quotes and is written as "", since bare it would
    // vanish between two spaces. For example, 50% $x becomes "50%% \$x", quotes included.
    if (!doubled.empty() && doubled.find_first_of(reserved_in_exec) == std::string::npos) return doubled;
    std::string quoted = "\"";
    for (char c : doubled) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string exec_value(const DesktopEntryFields& fields) {
    std::string exec = quote_exec_argument(fields.program);
    for (const std::string& argument : fields.arguments) exec += " " + quote_exec_argument(argument);
    return exec;
}

std::string_view strip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Undoes the string escapes in one pass, so the second half of a pair is never read as the start
// of another: \\s gives a backslash and an s, not a space. A lone backslash at the end is kept.
std::string unescape_string(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        if (c != '\\' || index + 1 == value.size()) {
            out.push_back(c);
            continue;
        }
        switch (value[++index]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default:
                // Not a string escape: left for the Exec quoting rules.
                out.push_back('\\');
                // Both characters are kept, so \$ written with one backslash reaches the Exec
                // splitter just as \\$ does after unescaping.
                out.push_back(value[index]);
        }
    }
    return out;
}

// "%%" becomes "%", every other field code goes. The flag tells whether the
// argument held a field code.
std::pair<std::string, bool> drop_field_codes(std::string_view argument) {
    // A "%" as the last character starts no code and is kept. "%U" gives an empty text with the
    // flag set, "--title=%c" gives "--title=" with the flag set, and "100%%" gives "100%" with it
    // clear.
    std::string out;
    bool had_code = false;
    for (std::size_t index = 0; index < argument.size(); ++index) {
        if (argument[index] != '%' || index + 1 == argument.size()) {
            out.push_back(argument[index]);
            continue;
        }
        if (argument[++index] == '%') out.push_back('%');
        else had_code = true;
    }
    return {out, had_code};
}

}  // namespace

Result<std::string> desktop_entry_text(const DesktopEntryFields& fields) {
    const std::array<std::pair<std::string_view, const std::string*>, 6> values{{
        {"Name", &fields.name},
        {"Comment", &fields.comment},
        {"Exec", &fields.program},
        {"Icon", &fields.icon},
        {"Path", &fields.working_folder},
        {"StartupWMClass", &fields.window_class},
    }};
    // All values are checked before any text is built, so a refusal never leaves a partial entry.
    // A line break let through here could add a key of its own to the file.
    for (const auto& [key, value] : values)
        if (auto refused = refuse_unwritable(key, *value)) return unexpected(*refused);
    for (const std::string& argument : fields.arguments)
        if (auto refused = refuse_unwritable("Exec", argument)) return unexpected(*refused);

    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    const auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\n");
    };
    line("Name", escape_string(fields.name));
    line("Comment", escape_string(fields.comment));
    // Quoting comes first and its backslashes are then doubled in turn: the argument $x becomes
    // "\$x" and is written as "\\$x", and a single backslash in an argument ends up as four.
    line("Exec", escape_string(exec_value(fields)));
    if (!fields.icon.empty()) line("Icon", escape_string(fields.icon));
    if (!fields.working_folder.empty()) line("Path", escape_string(fields.working_folder));
    if (!fields.window_class.empty()) line("StartupWMClass", escape_string(fields.window_class));
    line("Terminal", "false");
    return text;
}

std::string with_controls_as_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        // U+0080 to U+009F are two bytes in UTF-8, 0xC2 and then 0x80 to 0x9F. The pair becomes
        // one space, so the result can be shorter than the input; 0xC2 0xA0, a no-break space, is
        // copied unchanged.
        const bool c1 = byte == 0xC2 && index + 1 < text.size() &&
                        static_cast<unsigned char>(text[index + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[index + 1]) <= 0x9F;
        if (c1) ++index;
        out.push_back(byte < 0x20 || byte == 0x7F || c1 ? ' ' : text[index]);
    }
    return out;
}

// Nothing is returned only when the header is absent; a header with no keys under it gives an
// empty group. Keys are stored as written, so "Name[tr]" is an entry separate from "Name".
std::optional<DesktopEntryGroup> read_desktop_entry_group(std::string_view text) {
    DesktopEntryGroup group;
    bool found = false;
    bool inside = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = strip_blanks(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (found) break;  // only the first such group counts
            inside = line == "[Desktop Entry]";
            found = inside;
            continue;
        }
        if (!inside) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The first "=" divides the line, so Exec=env A=1 app keeps "env A=1 app" as its value.
        // Blanks are stripped before unescaping, which lets a space written as \s at either end
        // survive.
        const std::string_view key = strip_blanks(line.substr(0, equals));
        if (key.empty()) continue;
        // The first of repeated keys wins.
        group.emplace(std::string(key), unescape_string(strip_blanks(line.substr(equals + 1))));
    }
    if (!found) return std::nullopt;
    return group;
}

// Expects a value whose string escapes are already undone. A quote left open yields nothing, while
// a blank value yields an empty list.
std::optional<std::vector<std::string>> split_exec_arguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t index = 0;
    while (index < exec.size()) {
        if (exec[index] == ' ' || exec[index] == '\t') {
            ++index;
            continue;
        }
        std::string argument;
        // Quoted and bare pieces that touch form one argument: a"b c"d gives "ab cd". Outside
        // quotes a backslash is an ordinary character.
        while (index < exec.size() && exec[index] != ' ' && exec[index] != '\t') {
            if (exec[index] != '"') {
                argument.push_back(exec[index++]);
                continue;
            }
            ++index;
            bool closed = false;
            while (index < exec.size()) {
                const char c = exec[index++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Before any other character the backslash is kept, so "\n" inside quotes stays
                // two characters.
                if (c == '\\' && index < exec.size() &&
                    std::string_view("\"`$\\").find(exec[index]) != std::string_view::npos)
                    argument.push_back(exec[index++]);
                else argument.push_back(c);
            }
            if (!closed) return std::nullopt;
        }
        auto [expanded, had_code] = drop_field_codes(argument);
        // A lone %U leaves no argument behind, whereas "" has no field code and stays as an empty
        // argument. Codes are dropped after the split, so removing one never joins or divides
        // arguments.
        if (expanded.empty() && had_code) continue;
        arguments.push_back(std::move(expanded));
    }
    return arguments;
}

}  // namespace mirrovane::launcher
