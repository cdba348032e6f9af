#include "core/storage/stored_clone_process.h"

#include "core/storage/clone_lifecycle.h"
#include "core/storage/launch_record.h"

namespace mirrovane {

namespace fs = std::filesystem;

namespace {

// Read from the store only once a removal asks for it, so that a launch that
// wipes nothing reads no more of the store. Valid while `root` and `clone`
// are.
launcher::KeptFolderSource kept_folders_of(const fs::path& root, const CloneInstance& clone) {
    return [&root, &clone] { return store_kept_folders(root, clone); };
}

}  // namespace

Result<RuntimeStatus> launch_stored_clone(const fs::path& root, std::string_view query) {
    RuntimeStatus status;
    TRY(find_start_and_record(root, query, [&](const CloneInstance& clone) -> Result<void> {
        TRY_ASSIGN(status, launcher::launch_clone(clone, kept_folders_of(root, clone)));
        return {};
    }));
    return status;
}

bool stop_stored_clone(const fs::path& root, const CloneInstance& clone) {
    return launcher::stop_clone(clone, kept_folders_of(root, clone));
}

std::vector<bool> stop_stored_clones(const fs::path& root, std::span<const CloneInstance> clones) {
    std::vector<launcher::KeptFolderSource> kept;
    kept.reserve(clones.size());
    for (const CloneInstance& clone : clones) kept.push_back(kept_folders_of(root, clone));
    return launcher::stop_clones(clones, kept);
}

Result<void> stop_stored_clone_then(const fs::path& root, const CloneInstance& clone,
                                    const launcher::StoppedStep& step) {
    return launcher::stop_clone_then(clone, kept_folders_of(root, clone), step);
}

}  // namespace mirrovane
