#pragma once

#include <string_view>

namespace mirrovane::commands {

// Finds the clone named by `query`, starts it and records the launch. Every
// failure is dropped silently: a shortcut's launch shows and prints nothing.
void run_headless_launch(std::string_view query);

}  // namespace mirrovane::commands
