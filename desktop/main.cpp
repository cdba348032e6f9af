// Entry point. A clone's shortcut starts this program with `--launch-clone`
// and the clone's id: it then starts that clone without any window and exits.
// Started any other way it runs the desktop application, whose GTK shell is a
// separate module loaded only then, so a headless launch stays light.

#include <string_view>

#include "desktop/commands/headless_launch.h"
#include "desktop/desktop_start.h"

namespace {

// The query after the first "--launch-clone", or nothing. The switch always
// consumes the next argument, whatever it is.
const char* find_launch_query(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--launch-clone") return index + 1 < argc ? argv[index + 1] : nullptr;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* query = find_launch_query(argc, argv)) {
        mirrovane::commands::run_headless_launch(query);
        return 0;
    }
    return mirrovane::run_desktop(argc, argv);
}
