#include "desktop/commands/command_support.h"

#include "core/json/codecs.h"
#include "core/json/messages.h"
#include "core/models/names.h"
#include "core/storage/clone_store.h"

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

CommandResult<const json::Value*> CommandArguments::member(std::string_view key) const {
    if (const json::Value* value = body_.find(key)) return value;
    std::string detail = "command ";
    detail += command_;
    detail += " missing required key ";
    detail += key;
    return unexpected(argument_error(key, detail));
}

CommandResult<std::string> CommandArguments::text(std::string_view key) const {
    TRY_ASSIGN(const json::Value* value, member(key));
    std::string out;
    if (auto read = json::Codec<std::string>::read(*value, out); !read) return unexpected(argument_error(key, read.error()));
    return out;
}

CommandResult<bool> CommandArguments::flag(std::string_view key) const {
    TRY_ASSIGN(const json::Value* value, member(key));
    bool out = false;
    if (auto read = json::Codec<bool>::read(*value, out); !read) return unexpected(argument_error(key, read.error()));
    return out;
}

CommandResult<std::optional<std::uint8_t>> CommandArguments::small_count(std::string_view key) const {
    const json::Value* value = body_.find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::uint8_t>{};
    std::uint8_t out = 0;
    if (auto read = json::Codec<std::uint8_t>::read(*value, out); !read)
        return unexpected(argument_error(key, read.error()));
    return std::optional<std::uint8_t>(out);
}

CommandResult<Uuid> parse_required_uuid(std::string_view text) {
    auto id = parse_uuid(text);
    if (!id) return unexpected(CommandFailure(std::move(id).error()));
    return *id;
}

CommandResult<CloneInstance> find_stored_clone(std::string_view query) {
    TRY_ASSIGN(CloneInstance clone, find_clone(data_root(), query));
    return clone;
}

}  // namespace mirrovane::commands
