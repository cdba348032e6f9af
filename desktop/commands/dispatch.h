#pragma once
// The one handler of the page's commands. Plain C++ over the core, testable
// without a display; the shell, the mirrovane-ipc test tool and the page's
// end-to-end server all call it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/reader.h"
#include "core/json/value.h"

namespace mirrovane::commands {

// A recognised command's outcome: on success the answer as compact JSON text,
// on failure the error text the page shows.
struct CommandAnswer {
    bool ok = false;
    std::string text;
};

// Runs the command `name` (matched exactly: byte for byte, the whole name)
// with its parsed argument object. Nothing for a name that is not one of the
// application's commands (the caller answers it with `command_not_found_text`).
// Every argument is read before any work is done, so a call with a bad
// argument changes nothing. `repeated` holds the keys the argument text
// repeated (json::parse_value tells them): a repeated key the command reads
// fails the call, since the tree kept one of its values by a rule the caller
// may not share.
std::optional<CommandAnswer> dispatch_command(std::string_view name, const json::Value& args,
                                              std::span<const json::RepeatedKey> repeated = {});

// "Command {name} not found": the rejection of an unknown command name.
std::string command_not_found_text(std::string_view name);

// The envelope that carries an answer across a process or page boundary:
// {"ok":true,"value":ANSWER} or {"ok":false,"error":"TEXT"} (compact).
std::string answer_envelope(const CommandAnswer& answer);
// The same made in the answer's own text, which a large answer (the clone
// list with its icons) is not copied out of.
std::string answer_envelope(CommandAnswer&& answer);

// dispatch_command's answer in its envelope; an unknown name is answered with
// the not-found rejection.
std::string dispatch_to_envelope(std::string_view name, const json::Value& args,
                                 std::span<const json::RepeatedKey> repeated = {});

}  // namespace mirrovane::commands
