// Launch, stop, pin, preview, and showing a folder in the file manager.

#include <filesystem>

#include "core/launcher/launch_preview.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/models/status_json.h"
#include "core/platform/entries.h"
#include "core/platform/opener.h"
#include "core/storage/stored_clone_process.h"
#include "desktop/commands/command_families.h"
#include "desktop/commands/stop_all.h"

namespace mirrovane::commands {

namespace fs = std::filesystem;

namespace {

// Both words are JSON literals, so they can be returned as a finished answer.
std::string boolean_answer(bool value) { return value ? "true" : "false"; }

// The folder to show for `path`: a regular file's (links followed) own
// folder, anything else the path itself.
fs::path folder_to_show(const fs::path& path) {
    // Following links decides only the kind of entry. For a link to a file, the folder returned
    // below is the one holding the link, because it is cut from the path as given.
    const auto entry = platform::read_entry(path, platform::Links::Follow);
    // A path that cannot be read comes back unchanged, so the caller's existence check can name it
    // in the error.
    if (!entry || entry->kind != platform::EntryKind::File) return path;
    fs::path folder = path.parent_path();
    // A bare file name such as notes.txt has an empty parent path, which stands for the current
    // folder.
    return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

CommandReply launch_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    // Finding, starting and recording the clone all happen in this call; its failure becomes the
    // command's error.
    TRY_ASSIGN(const RuntimeStatus status, launch_stored_clone(data_root(), query));
    return compact_json([&](json::Writer& writer) { runtime_status_to_json(status, writer); });
}

CommandReply stop_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    return boolean_answer(stop_stored_clone(data_root(), clone));
}

CommandReply stop_all_clones_cmd(const CommandArguments&) {
    TRY_ASSIGN(const std::uint64_t stopped, stop_all_clones(data_root()));
    return compact_json([&](json::Writer& writer) {
        writer.begin_object();
        writer.member_unsigned("stoppedCount", stopped);
        writer.end_object();
    });
}

CommandReply pin_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    // Pinning can fail with an error of its own, which ends the command here, whereas unpinning
    // reports only true or false.
    TRY_ASSIGN(const bool pinned, launcher::pin_to_taskbar(clone));
    return boolean_answer(pinned);
}

CommandReply unpin_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    // The page reads true as "unpinned"; a pin that stays is not reported.
    launcher::unpin_from_taskbar(clone);
    return boolean_answer(true);
}

CommandReply preview_launch_command_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string query, arguments.text("id"));
    TRY_ASSIGN(const CloneInstance clone, find_stored_clone(query));
    const std::string preview = launcher::preview_launch_command(clone);
    // The preview is plain text, so the writer has to quote and escape it to make a JSON string.
    return compact_json([&](json::Writer& writer) { writer.string(preview); });
}

// Shows a folder and never opens a file itself: for a regular file the target is the folder that
// holds it. The existence check comes before the file manager is called, so a missing path gets
// its own message.
CommandReply open_path_in_os(const CommandArguments& arguments) {
    TRY_ASSIGN(const std::string text, arguments.text("path"));
    const fs::path target = folder_to_show(fs::path(text));
    if (!platform::exists_following_links(target))
        return unexpected(CommandFailure("Path does not exist: " + path_to_text(target)));
    if (auto opened = platform::open_folder_in_file_manager(target); !opened)
        return unexpected(CommandFailure(io_error_description(opened.error())));
    // There is no value to report, but the envelope needs JSON text after its value key, so an
    // empty string would not do.
    return std::string("null");
}

}  // namespace mirrovane::commands
