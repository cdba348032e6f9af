#include "desktop/commands/dispatch.h"

#include <array>
#include <utility>

#include "core/json/writer.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

namespace {

// Each command with the argument keys its handler reads. The page's api
// module sends exactly these keys; a page test reads this table and compares.
struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
    ArgumentKeys keys;
};

// The size is written out, so it must change with the list. Too small a number does not compile;
// too large a one leaves trailing entries with an empty name and a null handler, which an empty
// command name would match.
constexpr std::array<CommandEntry, 28> command_table{{
    {"get_app_meta", &get_app_meta, {}},
    {"list_clones_enriched", &list_clones_enriched, {}},
    {"refresh_runtime_statuses", &refresh_runtime_statuses, {}},
    {"get_storage_breakdown_cmd", &get_storage_breakdown_cmd, {"id"}},
    {"scan_installed_apps_cmd", &scan_installed_apps_cmd, {}},
    {"get_web_presets", &get_web_presets, {}},
    {"launch_clone_cmd", &launch_clone_cmd, {"id"}},
    {"stop_clone_cmd", &stop_clone_cmd, {"id"}},
    {"stop_all_clones_cmd", &stop_all_clones_cmd, {}},
    {"pin_clone_cmd", &pin_clone_cmd, {"id"}},
    {"unpin_clone_cmd", &unpin_clone_cmd, {"id"}},
    {"preview_launch_command_cmd", &preview_launch_command_cmd, {"id"}},
    {"open_path_in_os", &open_path_in_os, {"path"}},
    {"update_and_rebuild_clone_cmd", &update_and_rebuild_clone_cmd, {"clone", "resetData"}},
    {"duplicate_clone_cmd", &duplicate_clone_cmd, {"id", "copyData"}},
    {"delete_clone_cmd", &delete_clone_cmd, {"id", "deleteProfileData"}},
    {"clean_cache_cmd", &clean_cache_cmd, {"id"}},
    {"export_clone_cmd", &export_clone_cmd, {"id", "outputZip"}},
    {"import_clone_cmd", &import_clone_cmd, {"archiveZip"}},
    {"run_doctor_cmd", &run_doctor_cmd, {}},
    {"doctor_autofix_cmd", &doctor_autofix_cmd, {}},
    {"get_settings_cmd", &get_settings_cmd, {}},
    {"save_settings_cmd", &save_settings_cmd, {"settings"}},
    {"create_clone_cmd", &create_clone_cmd, {"spec", "batchCount"}},
    {"list_groups_cmd", &list_groups_cmd, {}},
    {"save_group_cmd", &save_group_cmd, {"group"}},
    {"delete_group_cmd", &delete_group_cmd, {"id"}},
    {"launch_group_cmd", &launch_group_cmd, {"id"}},
}};

}  // namespace

std::optional<CommandAnswer> dispatch_command(std::string_view name, const json::Value& args,
                                              std::span<const json::RepeatedKey> repeated) {
    for (const CommandEntry& entry : command_table) {
        if (entry.name != name) continue;
        const CommandArguments arguments(entry.name, entry.keys, args);
        if (auto refused = arguments.refuse_repeated(repeated)) return CommandAnswer{false, std::move(refused->text)};
        CommandReply reply = entry.handler(arguments);
        if (!reply) return CommandAnswer{false, std::move(reply).error().text};
        return CommandAnswer{true, std::move(reply).value()};
    }
    return std::nullopt;
}

std::string command_not_found_text(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not found";
    return text;
}

std::string answer_envelope(const CommandAnswer& answer) {
    // A success is spliced in as it stands, being JSON already, while an error is plain text and
    // has to be escaped.
    std::string envelope = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    if (answer.ok) envelope += answer.text;
    else json::append_escaped_string(envelope, answer.text);
    envelope += '}';
    return envelope;
}

std::string answer_envelope(CommandAnswer&& answer) {
    if (!answer.ok) return answer_envelope(static_cast<const CommandAnswer&>(answer));
    constexpr std::string_view head = R"({"ok":true,"value":)";
    // Takes over the answer's buffer. For the answer null the final size is 4 + 19 + 1 = 24 bytes:
    // text, head and closing brace.
    std::string envelope = std::move(answer.text);
    // Within the capacity the writer left, the head goes in without a new
    // buffer; the answer is moved along inside its own.
    envelope.reserve(envelope.size() + head.size() + 1);
    envelope.insert(0, head);
    envelope += '}';
    return envelope;
}

std::string dispatch_to_envelope(std::string_view name, const json::Value& args,
                                 std::span<const json::RepeatedKey> repeated) {
    if (auto answer = dispatch_command(name, args, repeated)) return answer_envelope(std::move(*answer));
    return answer_envelope(CommandAnswer{false, command_not_found_text(name)});
}

}  // namespace mirrovane::commands
