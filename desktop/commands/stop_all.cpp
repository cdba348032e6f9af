#include "desktop/commands/stop_all.h"

#include "core/storage/clone_store.h"
#include "core/storage/stored_clone_process.h"

namespace mirrovane::commands {

Result<std::uint64_t> stop_all_clones(const std::filesystem::path& data_root) {
    TRY_ASSIGN(const std::vector<CloneInstance> clones, load_clones(data_root));
    std::uint64_t stopped = 0;
    for (const bool ended : stop_stored_clones(data_root, clones))
        if (ended) ++stopped;
    return stopped;
}

}  // namespace mirrovane::commands
