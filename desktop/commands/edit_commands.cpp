// Changing one existing clone: rebuild it as edited, duplicate it, delete it,
// clean its caches.

#include "core/launcher/profile_trees.h"
#include "core/models/clone_instance_json.h"
#include "core/models/names.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "desktop/commands/clone_view.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

CommandReply update_and_rebuild_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const CloneInstance edited, arguments.record("clone", &clone_instance_from_value));
    TRY_ASSIGN(const bool reset, arguments.flag("resetData"));
    // An unknown id is left to the update, which says so.
    if (const auto stored = find_clone(data_root(), uuid_to_string(edited.id))) {
        if (stored->profileDirectoryPath != edited.profileDirectoryPath)
            if (auto refused = chosen_profile_refusal(arguments, "clone", edited.profileDirectoryPath))
                return unexpected(*refused);
        if (wipes_a_new_folder(*stored, edited))
            if (auto refused = ephemeral_profile_refusal(arguments, "clone", edited)) return unexpected(*refused);
    }
    TRY_ASSIGN(const CloneInstance stored, update_and_rebuild_clone(data_root(), edited, reset));
    return respond_clone_view(build_clone_view(stored));
}

CommandReply duplicate_clone_cmd(const CommandArguments& arguments) {
    // Both arguments are read before the id is parsed, so a bad copyData is reported ahead of a
    // malformed id. Nothing is duplicated until all three steps have succeeded.
    TRY_ASSIGN(const std::string text, arguments.text("id"));
    TRY_ASSIGN(const bool copy_data, arguments.flag("copyData"));
    TRY_ASSIGN(const Uuid id, parse_required_uuid(text));
    TRY_ASSIGN(const CloneInstance copy, duplicate_clone_record(data_root(), id, copy_data));
    return respond_clone_view(build_clone_view(copy));
}

CommandReply delete_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string text, arguments.text("id"));
    TRY_ASSIGN(const bool delete_profile, arguments.flag("deleteProfileData"));
    // The id must parse as a UUID before the store is touched; a malformed one fails here and
    // deletes nothing.
    TRY_ASSIGN(const Uuid id, parse_required_uuid(text));
    TRY_ASSIGN(const StorageBreakdown freed, delete_clone(data_root(), id, delete_profile));
    // The reply is the storage breakdown that delete_clone returned, since the clone itself is no
    // longer there to show.
    return respond_storage_breakdown(freed);
}

CommandReply clean_cache_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    // Takes the id text as a lookup query, without the UUID parsing that duplicate and delete do
    // first. A failed lookup ends the command before any cleaning.
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    TRY_ASSIGN(const launcher::CacheCleanResult result, launcher::clean_clone_cache(clone));
    return compact_json([&](json::Writer& writer) { launcher::cache_clean_result_to_json(result, writer); });
}

}  // namespace mirrovane::commands
