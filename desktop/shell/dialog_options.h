#pragma once
// What the page asks of the open and save dialogs, and the small rules that
// turn it into a file chooser's settings.
//
//   open: {title, directory, multiple, filters: [{name, extensions}]}
//   save: {title, defaultPath, filters}
// Extensions are written without dots. The answer is the chosen path, or
// null when the person cancels. The page never asks for several files, so
// `multiple` is not read: the answer is always one path.

#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::shell {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct DialogOptions {
    std::string title;
    bool directory = false;
    std::vector<DialogFilter> filters;
    std::string default_path;  // save only
};

// A glob that matches the extension in any letter case ("png" gives
// "*.[pP][nN][gG]"), as file names on Windows, where the page's filters come
// from, match regardless of case.
std::string extension_pattern(std::string_view extension);

// Where a save dialog starts: an absolute default path gives its folder and
// file name; anything else is a file name in the dialog's start folder, with
// "/" (which no file name can hold) replaced by "_".
struct SaveStart {
    std::string folder;  // empty: the dialog's start folder
    std::string name;
};
SaveStart save_start(std::string_view default_path);

}  // namespace mirrovane::shell
