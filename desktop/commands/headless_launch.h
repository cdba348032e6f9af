#pragma once
// A shortcut's launch: the stored clone started and its launch recorded, as
// the launch command and a group's launch do it (launch_stored_clone).

#include <string_view>

namespace mirrovane::commands {

// launch_stored_clone in the data root. Every failure is dropped silently: a
// shortcut's launch shows and prints nothing.
void run_headless_launch(std::string_view query);

}  // namespace mirrovane::commands
