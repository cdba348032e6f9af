#include "desktop/commands/headless_launch.h"

#include "core/launcher/clone_process.h"
#include "core/models/names.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "core/storage/launch_record.h"

namespace mirrovane::commands {

Result<RuntimeStatus> launch_stored_clone(const std::filesystem::path& data_root, std::string_view query) {
    RuntimeStatus status;
    TRY(find_start_and_record(data_root, query, [&](const CloneInstance& clone) -> Result<void> {
        TRY_ASSIGN(status, launcher::launch_clone(clone, store_kept_folder_source(data_root, clone)));
        return {};
    }));
    return status;
}

void run_headless_launch(std::string_view query) {
    // The list is read once, or twice when another process holds the store
    // (each time for one record).
    keep_last_clone_list(false);
    ignore_failure(launch_stored_clone(data_root(), query), "a shortcut's launch has no one to tell");
}

}  // namespace mirrovane::commands
