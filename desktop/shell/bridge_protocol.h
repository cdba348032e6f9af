#pragma once
// The page's side of the bridge and the shell's handling of one message, as
// plain text and rules: the script that defines
// window.__MIRROVANE_IPC__.invoke(name, args), the envelopes of the answers,
// and where each command name goes.
//
// The script posts {name, args} to the "mirrovane" message channel, `args`
// as JSON text, and gets back the envelope text: {"ok":true,"value":V} makes
// invoke resolve with V, {"ok":false,"error":"T"} makes it reject with T,
// unchanged.

#include <string>
#include <string_view>

#include "desktop/shell/permissions.h"

namespace mirrovane::shell {

inline constexpr std::string_view message_channel = "mirrovane";

std::string_view bridge_script();

// True for the application's own origin and nothing else: the origin itself
// or any address below it.
bool is_application_address(std::string_view address);

enum class BridgeRoute {
    Dispatcher,  // an application command: the host's dispatch runs it
    OpenDialog,
    SaveDialog,
    Answered,  // the shell's answer is in `envelope`
};

struct RoutedMessage {
    BridgeRoute route = BridgeRoute::Answered;
    std::string envelope;
};

// Where the command `name` from `source` goes: refused by the permissions,
// one of the two dialogs, another granted plugin command (which this shell
// does not have: "Command {name} not found"), or the dispatcher.
RoutedMessage route_message(std::string_view name, const CallSource& source);

// "Command {name} not found".
std::string command_not_found_text(std::string_view name);

std::string json_string(std::string_view text);
std::string error_envelope(std::string_view text);
std::string text_envelope(std::string_view text);
std::string null_envelope();

}  // namespace mirrovane::shell
