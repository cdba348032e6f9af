// Temporary: the commands whose core services are still being written answer
// a plain failure until those services land.

#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

namespace {

CommandReply not_yet(const CommandArguments& arguments) {
    return unexpected(CommandFailure("Command " + std::string(arguments.command()) + " is not available in this build yet"));
}

}  // namespace

CommandReply update_and_rebuild_clone_cmd(const CommandArguments& arguments) { return not_yet(arguments); }
CommandReply duplicate_clone_cmd(const CommandArguments& arguments) { return not_yet(arguments); }
CommandReply delete_clone_cmd(const CommandArguments& arguments) { return not_yet(arguments); }
CommandReply doctor_autofix_cmd(const CommandArguments& arguments) { return not_yet(arguments); }
CommandReply create_clone_cmd(const CommandArguments& arguments) { return not_yet(arguments); }

}  // namespace mirrovane::commands
