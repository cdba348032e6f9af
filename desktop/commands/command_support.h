#pragma once
// What every command shares: its failure text, the reading of its arguments
// with their exact error texts, and compact JSON answers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/result.h"
#include "core/text/uuid.h"

namespace mirrovane::commands {

// The text a failed command returns: a core error's message, an argument
// error, or one of the commands' own texts.
struct CommandFailure {
    std::string text;

    CommandFailure(std::string message) : text(std::move(message)) {}
    CommandFailure(const char* message) : text(message) {}
    CommandFailure(const CoreError& error) : text(core_error_message(error)) {}
};

template <class T>
using CommandResult = Expected<T, CommandFailure>;

// A command's success is its answer as compact JSON text.
using CommandReply = CommandResult<std::string>;

// The argument object of one call, read by key. Every failure is the
// argument error "invalid args `{key}` for command `{command}`: {detail}".
// A member that is present with null is not missing: it fails the kind check.
// The argument keys a command reads, as its table entry declares them; the
// unused places are empty.
inline constexpr std::size_t max_argument_keys = 2;
using ArgumentKeys = std::array<std::string_view, max_argument_keys>;

// Reading a key that the command's entry does not declare fails like a
// missing key, so the table stays the true list of what each command reads.
class CommandArguments {
public:
    CommandArguments(std::string_view command, const ArgumentKeys& keys, const json::Value& body)
        : command_(command), keys_(keys), body_(body) {}

    std::string_view command() const { return command_; }

    // The failure for the first repeated key met in a member the command reads:
    // "duplicate field `{key}`" for that member, as the store's reader
    // refuses a repeated field.
    std::optional<CommandFailure> refuse_repeated(std::span<const json::RepeatedKey> repeated) const;

    // A JSON string, unchanged.
    CommandResult<std::string> text(std::string_view key) const;
    // A JSON string naming a file: refused when blank or holding a NUL byte,
    // which no system call could take whole.
    CommandResult<std::string> path(std::string_view key) const;
    // A JSON boolean.
    CommandResult<bool> flag(std::string_view key) const;
    // A whole number from 0 to 255; nothing when absent or null.
    CommandResult<std::optional<std::uint8_t>> small_count(std::string_view key) const;
    // A record by its reader from a parsed value, whose message is the detail.
    template <class Record>
    CommandResult<Record> record(std::string_view key,
                                 Expected<Record, std::string> (*read)(const json::Value&)) const {
        TRY_ASSIGN(const json::Value* value, member(key));
        auto read_record = read(*value);
        if (!read_record) return unexpected(argument_error(key, read_record.error()));
        return std::move(read_record).value();
    }

    // The argument error for `key` when its value, read well, is refused.
    CommandFailure argument_error(std::string_view key, std::string_view detail) const;

private:
    CommandResult<const json::Value*> member(std::string_view key) const;
    // The member's value by its codec, whose message is the detail.
    template <class T>
    CommandResult<T> read_as(std::string_view key, const json::Value& value) const;
    CommandResult<const json::Value*> declared_member(std::string_view key) const;

    std::string_view command_;
    ArgumentKeys keys_;
    const json::Value& body_;
};

// A text that must be a UUID (any form the parser accepts); a failure
// carries the parser's message alone.
CommandResult<Uuid> parse_required_uuid(std::string_view text);

// The argument error of `key` when a check of its value failed, with the
// check's own sentence for its detail; nothing when it passed.
std::optional<CommandFailure> refused_argument(const CommandArguments& arguments, std::string_view key,
                                               const Result<void>& checked);

// The argument error of `key` when `folder` cannot be a clone's profile
// folder (check_chosen_profile_folder); nothing when it may be one.
std::optional<CommandFailure> chosen_profile_refusal(const CommandArguments& arguments, std::string_view key,
                                                     const std::string& folder);

// The argument error of `key` when `clone`'s profile folder is refused as an
// ephemeral clone's (check_ephemeral_profile_folder), with the folder's own
// refusal for its detail; nothing when the folder may be wiped.
std::optional<CommandFailure> ephemeral_profile_refusal(const CommandArguments& arguments, std::string_view key,
                                                        const CloneInstance& clone);

// The clone a query names (an id, or else a name), found in the store of the
// data root, which is resolved here.
CommandResult<CloneInstance> find_stored_clone(std::string_view query);

// The compact JSON text that `write` produces.
template <class Write>
std::string compact_json(Write&& write) {
    json::Writer writer(json::Layout::Compact);
    write(writer);
    return writer.take();
}

}  // namespace mirrovane::commands
