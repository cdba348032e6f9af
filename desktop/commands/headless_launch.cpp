#include "desktop/commands/headless_launch.h"

#include "core/launcher/clone_process.h"
#include "core/models/names.h"
#include "core/storage/clone_store.h"

namespace mirrovane::commands {

Result<RuntimeStatus> launch_stored_clone(const std::filesystem::path& data_root, std::string_view query) {
    TRY_ASSIGN(const CloneInstance clone, find_clone(data_root, query));
    TRY_ASSIGN(const RuntimeStatus status, launcher::launch_clone(clone));
    (void)record_clone_launch(data_root, clone.id);
    return status;
}

void run_headless_launch(std::string_view query) {
    // The list is read twice at most, each time for one record.
    keep_last_clone_list(false);
    (void)launch_stored_clone(data_root(), query);
}

}  // namespace mirrovane::commands
