#pragma once
// The commands, one function each, grouped by the file that holds them. Each
// reads its arguments from the call first, then works on the store and the
// core, and returns its compact JSON text or its failure text.

#include "desktop/commands/command_support.h"

namespace mirrovane::commands {

using CommandHandler = CommandReply (*)(const CommandArguments& arguments);

// catalogue_commands.cpp: the clone list, statuses and the catalogue.
CommandReply get_app_meta(const CommandArguments& arguments);
CommandReply list_clones_enriched(const CommandArguments& arguments);
CommandReply refresh_runtime_statuses(const CommandArguments& arguments);
CommandReply get_storage_breakdown_cmd(const CommandArguments& arguments);
CommandReply scan_installed_apps_cmd(const CommandArguments& arguments);
CommandReply get_web_presets(const CommandArguments& arguments);

// launch_commands.cpp: launch, stop, pin, preview, open a folder.
CommandReply launch_clone_cmd(const CommandArguments& arguments);
CommandReply stop_clone_cmd(const CommandArguments& arguments);
CommandReply stop_all_clones_cmd(const CommandArguments& arguments);
CommandReply pin_clone_cmd(const CommandArguments& arguments);
CommandReply unpin_clone_cmd(const CommandArguments& arguments);
CommandReply preview_launch_command_cmd(const CommandArguments& arguments);
CommandReply open_path_in_os(const CommandArguments& arguments);

// edit_commands.cpp: update, duplicate, delete, clean.
CommandReply update_and_rebuild_clone_cmd(const CommandArguments& arguments);
CommandReply duplicate_clone_cmd(const CommandArguments& arguments);
CommandReply delete_clone_cmd(const CommandArguments& arguments);
CommandReply clean_cache_cmd(const CommandArguments& arguments);

// backup_commands.cpp: archives.
CommandReply export_clone_cmd(const CommandArguments& arguments);
CommandReply import_clone_cmd(const CommandArguments& arguments);

// doctor_settings_commands.cpp.
CommandReply run_doctor_cmd(const CommandArguments& arguments);
CommandReply doctor_autofix_cmd(const CommandArguments& arguments);
CommandReply get_settings_cmd(const CommandArguments& arguments);
CommandReply save_settings_cmd(const CommandArguments& arguments);

// create_commands.cpp.
CommandReply create_clone_cmd(const CommandArguments& arguments);

// group_commands.cpp.
CommandReply list_groups_cmd(const CommandArguments& arguments);
CommandReply save_group_cmd(const CommandArguments& arguments);
CommandReply delete_group_cmd(const CommandArguments& arguments);
CommandReply launch_group_cmd(const CommandArguments& arguments);

}  // namespace mirrovane::commands
