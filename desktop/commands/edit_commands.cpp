// Changing one existing clone: rebuild it as edited, duplicate it, delete it,
// clean its caches.

#include "core/launcher/profile_trees.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

CommandReply clean_cache_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    TRY_ASSIGN(const launcher::CacheCleanResult result, launcher::clean_clone_cache(clone));
    return compact_json([&](json::Writer& writer) { launcher::cache_clean_result_to_json(result, writer); });
}

}  // namespace mirrovane::commands
