#include "desktop/commands/headless_launch.h"

#include "core/launcher/clone_process.h"
#include "core/models/names.h"
#include "core/storage/clone_store.h"

namespace mirrovane::commands {

Result<RuntimeStatus> launch_stored_clone(const std::filesystem::path& data_root, std::string_view query) {
    TRY_ASSIGN(const CloneInstance clone, find_clone(data_root, query));
    TRY_ASSIGN(const RuntimeStatus status, launcher::launch_clone(clone));
    ignore_failure(record_clone_launch(data_root, clone.id),
                   "best effort: the clone runs; only its last-launched time stays old");
    return status;
}

void run_headless_launch(std::string_view query) {
    ignore_failure(launch_stored_clone(data_root(), query), "a shortcut's launch has no one to tell");
}

}  // namespace mirrovane::commands
