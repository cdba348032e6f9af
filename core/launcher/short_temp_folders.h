#pragma once
// The short temporary folder a clone's program is handed in place of the one
// deep in its profile (clone_process.h declares the lookup and removal).

#include "core/launcher/launch_plan.h"
#include "core/models/clone_instance.h"

namespace mirrovane::launcher {

// The clone's temporary folder lies deep in its profile, too deep for the
// single-instance socket that Chromium-family, Electron and Qt programs
// make under it, so the program is handed a short folder of the clone's own
// instead. Without one the program gets the folder in the profile.
void hand_over_short_temp_folder(const CloneInstance& clone, LaunchPlan& plan);

}  // namespace mirrovane::launcher
