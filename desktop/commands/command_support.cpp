#include "desktop/commands/command_support.h"

#include "core/json/codecs.h"
#include "core/json/messages.h"
#include "core/models/names.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "core/text/unicode.h"

namespace mirrovane::commands {

CommandFailure CommandArguments::argument_error(std::string_view key, std::string_view detail) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command_;
    text += "`: ";
    text += detail;
    return CommandFailure(std::move(text));
}

std::optional<CommandFailure> CommandArguments::refuse_repeated(std::span<const json::RepeatedKey> repeated) const {
    for (const json::RepeatedKey& key : repeated) {
        for (std::string_view declared : keys_) {
            if (!declared.empty() && declared == key.member)
                return argument_error(key.member, json::duplicate_field_message(key.key));
        }
    }
    return std::nullopt;
}

// The member, or nothing when absent; a key the command's entry leaves out
// is a fault of the table, never of the caller's arguments.
CommandResult<const json::Value*> CommandArguments::declared_member(std::string_view key) const {
    for (std::string_view declared : keys_) {
        // Empty strings mark unused places in keys_, so an empty key never counts as declared.
        if (!declared.empty() && declared == key) return body_.find(key);
    }
    std::string detail = "command ";
    detail += command_;
    detail += " reads a key its table entry does not declare";
    return unexpected(argument_error(key, detail));
}

CommandResult<const json::Value*> CommandArguments::member(std::string_view key) const {
    TRY_ASSIGN(const json::Value* found, declared_member(key));
    // Only absence is refused here; a JSON null is a found value and is left to the reader that
    // follows.
    if (found != nullptr) return found;
    std::string detail = "command ";
    detail += command_;
    detail += " missing required key ";
    detail += key;
    return unexpected(argument_error(key, detail));
}

// Defined here and not in the header, so only this file's readers can use it with new types.
template <class T>
CommandResult<T> CommandArguments::read_as(std::string_view key, const json::Value& value) const {
    T out{};
    if (auto read = json::Codec<T>::read(value, out); !read) return unexpected(argument_error(key, read.error()));
    return out;
}

CommandResult<std::string> CommandArguments::text(std::string_view key) const {
    TRY_ASSIGN(const json::Value* value, member(key));
    return read_as<std::string>(key, *value);
}

CommandResult<std::string> CommandArguments::path(std::string_view key) const {
    TRY_ASSIGN(std::string value, text(key));
    if (text::is_blank(value)) return unexpected(argument_error(key, "the path is empty"));
    if (value.find('\0') != std::string::npos) return unexpected(argument_error(key, "the path holds a NUL byte"));
    return value;
}

CommandResult<bool> CommandArguments::flag(std::string_view key) const {
    TRY_ASSIGN(const json::Value* value, member(key));
    return read_as<bool>(key, *value);
}

CommandResult<std::optional<std::uint8_t>> CommandArguments::small_count(std::string_view key) const {
    // Skips member on purpose, because absence is allowed here. A given 0 stays distinct from no
    // value.
    TRY_ASSIGN(const json::Value* value, declared_member(key));
    if (value == nullptr || value->is_null()) return std::optional<std::uint8_t>{};
    TRY_ASSIGN(const std::uint8_t count, read_as<std::uint8_t>(key, *value));
    return std::optional<std::uint8_t>(count);
}

CommandResult<Uuid> parse_required_uuid(std::string_view text) {
    auto id = parse_uuid(text);
    // Passes on the parser's message without the "invalid args" frame, since no key is known here.
    if (!id) return unexpected(CommandFailure(std::move(id).error()));
    return *id;
}

std::optional<CommandFailure> refused_argument(const CommandArguments& arguments, std::string_view key,
                                               const Result<void>& checked) {
    if (checked) return std::nullopt;
    const CoreError& error = checked.error();
    // The folder's own sentence; the kind's lead-in would only say that an
    // operation failed, where an argument was refused.
    return arguments.argument_error(
        key, error.kind == CoreErrorKind::OperationFailed ? error.text : core_error_message(error));
}

std::optional<CommandFailure> ephemeral_profile_refusal(const CommandArguments& arguments, std::string_view key,
                                                        const CloneInstance& clone) {
    return refused_argument(arguments, key, check_ephemeral_profile_folder(data_root(), clone));
}

std::optional<CommandFailure> chosen_profile_refusal(const CommandArguments& arguments, std::string_view key,
                                                     const std::string& folder) {
    return refused_argument(arguments, key, check_chosen_profile_folder(data_root(), folder));
}

CommandResult<CloneInstance> find_stored_clone(std::string_view query) {
    TRY_ASSIGN(CloneInstance clone, find_clone(data_root(), query));
    return clone;
}

}  // namespace mirrovane::commands
