#pragma once

namespace mirrovane {

// Runs the desktop application and returns the process's exit code.
int run_desktop(int argc, char** argv);

}  // namespace mirrovane
