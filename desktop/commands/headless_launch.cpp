#include "desktop/commands/headless_launch.h"

#include "core/launcher/clone_process.h"
#include "core/models/names.h"
#include "core/storage/clone_store.h"

namespace mirrovane::commands {

void run_headless_launch(std::string_view query) {
    const std::filesystem::path root = data_root();
    auto clone = find_clone(root, query);
    if (!clone) return;
    if (!launcher::launch_clone(*clone)) return;
    // The clone runs; a launch that cannot be recorded is not worth a word.
    (void)record_clone_launch(root, clone->id);
}

}  // namespace mirrovane::commands
