/*
 * Turns the page's dialog options into what a file chooser takes: a glob for an extension, and a
 * start folder and name for saving. Both functions work on text alone and do not look at the file
 * system.
 */
#include "desktop/shell/dialog_options.h"

#include <cctype>

namespace mirrovane::shell {

std::string extension_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char character : extension) {
        // isalpha and its relatives are undefined for negative values other than EOF, which a
        // signed char could give.
        const auto byte = static_cast<unsigned char>(character);
        if (std::isalpha(byte)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else if (character == '*' || character == '?' || character == '[' || character == ']' || character == '\\') {
            // Glob characters match themselves only inside brackets.
            pattern += '[';
            pattern += character;
            pattern += ']';
        } else {
            pattern += character;
        }
    }
    return pattern;
}

SaveStart save_start(std::string_view default_path) {
    if (!default_path.empty() && default_path.front() == '/') {
        // "/report.pdf" has its last slash at 0, so the folder comes out empty and becomes "/";
        // "/a/b/" gives "/a/b" and an empty name.
        const std::size_t slash = default_path.rfind('/');
        std::string folder(default_path.substr(0, slash));
        return {folder.empty() ? std::string("/") : folder, std::string(default_path.substr(slash + 1))};
    }
    std::string name(default_path);
    for (char& character : name) {
        // A NUL is replaced too, as it would cut the name short once passed on as a C string.
        if (character == '/' || character == '\0') character = '_';
    }
    return {{}, name};
}

}  // namespace mirrovane::shell
