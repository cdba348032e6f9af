#pragma once
// The page's permissions: which of the shell's own plugin commands
// ("plugin:<plugin>|<command>") the page may call. Application commands are
// not in the table: from the application's own page they always pass on to
// the dispatcher; from any other page nothing passes.

#include <span>
#include <string>
#include <string_view>

namespace mirrovane::shell {

// Where a call comes from: the labels of the calling window and web view, and
// whether its page is served under the application's own origin.
struct CallSource {
    std::string_view window_label;
    std::string_view web_view_label;
    bool page_is_local = false;
};

enum class Access { Dispatcher, Plugin, Refused };

bool is_plugin_command(std::string_view command);

// Names compare exactly (byte for byte, case-sensitive).
Access resolve_access(std::string_view command, const CallSource& source);

// "Command {command} not allowed by ACL".
std::string not_allowed_text(std::string_view command);

// Every granted plugin command, in byte order of the name.
std::span<const std::string_view> granted_plugin_commands();

}  // namespace mirrovane::shell
