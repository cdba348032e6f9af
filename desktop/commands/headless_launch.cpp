#include "desktop/commands/headless_launch.h"

#include "core/models/names.h"
#include "core/storage/clone_store.h"
#include "core/storage/stored_clone_process.h"

namespace mirrovane::commands {

void run_headless_launch(std::string_view query) {
    // One shot: no later read of the list could use a kept one.
    keep_last_clone_list(false);
    ignore_failure(launch_stored_clone(data_root(), query), "a shortcut's launch has no one to tell");
}

}  // namespace mirrovane::commands
