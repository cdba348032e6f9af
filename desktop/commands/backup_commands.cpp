// Export of a clone with its profile to an archive, and a new clone from one.

#include "core/models/names.h"
#include "core/storage/clone_archive.h"
#include "desktop/commands/clone_view.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

CommandReply export_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const std::string output, arguments.path("outputZip"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    TRY_ASSIGN(const std::uint64_t size, export_clone_archive(clone, std::filesystem::path(output)));
    return std::to_string(size);
}

CommandReply import_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string archive, arguments.path("archiveZip"));
    TRY_ASSIGN(const CloneInstance clone, import_clone_archive(std::filesystem::path(archive), data_root()));
    return respond_clone_view(build_clone_view(clone));
}

}  // namespace mirrovane::commands
