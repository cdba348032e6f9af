#include "desktop/commands/stop_all.h"

#include "core/launcher/clone_process.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"

namespace mirrovane::commands {

Result<std::uint64_t> stop_all_clones(const std::filesystem::path& data_root) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(data_root));
    std::uint64_t stopped = 0;
    std::vector<launcher::KeptFolderSource> kept;
    kept.reserve(clones.size());
    for (const CloneInstance& clone : clones) kept.push_back(store_kept_folder_source(data_root, clone));
    for (const bool ended : launcher::stop_clones(clones, kept))
        if (ended) ++stopped;
    return stopped;
}

}  // namespace mirrovane::commands
