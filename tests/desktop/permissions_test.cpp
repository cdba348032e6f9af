/*
 * Checks which bridge calls a page may make and where each one goes, using tables of inputs and
 * expected results. A call is judged by its command name together with its source: resolve_access
 * turns the pair into an access class, and route_message turns it into a route plus, for calls
 * answered on the spot, a ready JSON reply. The list of granted plugin commands is compared in
 * both directions with a copy kept here, so a change to the grant must be made in both places. The
 * last test covers the address check that tells the application's own pages from foreign ones. The
 * tests share only constants and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/shell/bridge_protocol.h"
#include "desktop/shell/permissions.h"

namespace mirrovane::shell {
namespace {

// The baseline source for the tests: the main window showing the application's own page. Setting
// the last value to false, as later tests do, makes the same window count as a foreign page.
constexpr CallSource main_page{"main", "main", true};

TEST(PagePermissions, GrantThePluginCommandsOfTheMainWindowsOwnPage) {
    // The exact lowercase prefix "plugin:" decides the branch. With it, a name is either granted
    // or refused and never reaches the dispatcher, so even the bare prefix is refused. A leading
    // blank or a capital P breaks the prefix, and the name then counts as an application command.
    const std::pair<const char*, Access> cases[] = {
        {"plugin:dialog|open", Access::Plugin},
        {"plugin:dialog|save", Access::Plugin},
        {"plugin:dialog|message", Access::Refused},
        {"plugin:opener|reveal_item_in_dir", Access::Plugin},
        {"plugin:opener|open_url", Access::Refused},
        {"plugin:opener|open_path", Access::Refused},
        {"plugin:window|close", Access::Plugin},
        {"plugin:window|destroy", Access::Plugin},
        {"plugin:window|set_focus", Access::Plugin},
        {"plugin:window|set_title", Access::Plugin},
        {"plugin:window|title", Access::Plugin},
        {"plugin:window|minimize", Access::Refused},
        {"plugin:window|start_dragging", Access::Refused},
        {"plugin:window|create", Access::Refused},
        {"plugin:webview|create_webview", Access::Refused},
        {"plugin:app|version", Access::Plugin},
        {"plugin:app|exit", Access::Refused},
        {"plugin:app|default_window_icon", Access::Refused},
        {"plugin:event|listen", Access::Plugin},
        {"plugin:path|resolve_directory", Access::Plugin},
        // Exact names only: letter case, blanks and look-alikes are refused.
        {"plugin:Dialog|open", Access::Refused},
        {"plugin:dialog|Open", Access::Refused},
        {"plugin:dialog|open ", Access::Refused},
        {" plugin:dialog|open", Access::Dispatcher},
        {"plugin:dialog", Access::Refused},
        {"plugin:", Access::Refused},
        // A plugin the shell does not have.
        {"plugin:fs|read_file", Access::Refused},
        // Application commands pass to the dispatcher, known or not.
        {"get_app_meta", Access::Dispatcher},
        {"no_such_command", Access::Dispatcher},
        {"", Access::Dispatcher},
        {"Plugin:dialog|open", Access::Dispatcher},
    };
    for (const auto& [command, access] : cases) {
        EXPECT_EQ(resolve_access(command, main_page), access) << command;
    }
    // The explicit length of 19 keeps the trailing NUL in the view: the visible name has 18
    // characters. Built from the bare literal, the view would stop at the NUL and hold the granted
    // name, so this case could not show that the extra byte matters.
    EXPECT_EQ(resolve_access(std::string_view("plugin:dialog|open\0", 19), main_page), Access::Refused);
}

TEST(PagePermissions, AnotherPageCallsNothingAndAnotherWindowNoPluginCommand) {
    const CallSource other_origin{"main", "main", false};
    const CallSource other_window{"settings", "settings", true};
    // A foreign page is refused whatever the name is: a granted plugin command, an application
    // command and an unknown plugin all give the same result.
    for (const char* command : {"plugin:dialog|open", "get_app_meta", "plugin:nothing|here"}) {
        EXPECT_EQ(resolve_access(command, other_origin), Access::Refused) << command;
    }
    // The window matters only for plugin commands here. Another window with a local page loses the
    // dialog grant, yet its application commands still pass to the dispatcher.
    EXPECT_EQ(resolve_access("plugin:dialog|open", other_window), Access::Refused);
    EXPECT_EQ(resolve_access("list_clones_enriched", other_window), Access::Dispatcher);
}

// The allowed commands of the page's grant, plugin by plugin ("version" of
// the shell itself is "shell_version").
const std::pair<const char*, std::vector<const char*>> granted_by_plugin[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"dialog", {"open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "theme",
      "title",
      "close",
      "destroy",
      "set_focus",
      "set_title"}},
};

TEST(PagePermissions, TheTableGrantsExactlyTheListedNamesInByteOrder) {
    std::set<std::string> expected;
    // Builds full names such as "plugin:dialog|open" from "dialog" and "open". The set sorts them,
    // so the order of the rows above is free; the window row, for one, lists "close" after
    // "title".
    for (const auto& [plugin, commands] : granted_by_plugin)
        for (const char* command : commands) expected.insert(std::string("plugin:") + plugin + "|" + command);

    const auto names = granted_plugin_commands();
    // Sorting alone would let equal neighbours through, so duplicates get their own check. Looking
    // at neighbours is enough because equal names stand side by side in a sorted list.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    std::set<std::string> granted;
    for (const std::string_view name : names) {
        granted.insert(std::string(name));
        EXPECT_TRUE(expected.count(std::string(name))) << "granted but not listed: " << name;
        // Ties the list to the decision: a name that is listed but not resolved to Plugin for the
        // main page fails here.
        EXPECT_EQ(resolve_access(name, main_page), Access::Plugin) << name;
    }
    // The reverse direction, which catches a name dropped from the grant. The loop above sees only
    // names that are still granted.
    for (const std::string& name : expected) EXPECT_TRUE(granted.count(name)) << "listed but not granted: " << name;
}

TEST(BridgeRouting, SendsEachNameWhereItsPermissionSays) {
    // An empty envelope means that routing itself gives no reply, as in the dispatcher and dialog
    // rows. Only Answered rows carry a text.
    struct Case {
        std::string name;
        CallSource source;
        BridgeRoute route;
        std::string envelope;
    };
    // Permission and routing are separate steps. "plugin:window|close" is granted to the main
    // page, yet its route is Answered with "not found", while "plugin:dialog|message" fails
    // earlier with "not allowed by ACL". The source counts too: "get_app_meta" goes to the
    // dispatcher from the main page but gets the ACL error from a foreign one.
    const Case cases[] = {
        {"get_app_meta", main_page, BridgeRoute::Dispatcher, ""},
        {"made_up", main_page, BridgeRoute::Dispatcher, ""},
        {"plugin:dialog|open", main_page, BridgeRoute::OpenDialog, ""},
        {"plugin:dialog|save", main_page, BridgeRoute::SaveDialog, ""},
        {"plugin:dialog|message", main_page, BridgeRoute::Answered,
         R"({"ok":false,"error":"Command plugin:dialog|message not allowed by ACL"})"},
        {"plugin:window|close", main_page, BridgeRoute::Answered,
         R"({"ok":false,"error":"Command plugin:window|close not found"})"},
        {"get_app_meta", CallSource{"main", "main", false}, BridgeRoute::Answered,
         R"({"ok":false,"error":"Command get_app_meta not allowed by ACL"})"},
        {"plugin:dialog|open", CallSource{"main", "main", false}, BridgeRoute::Answered,
         R"({"ok":false,"error":"Command plugin:dialog|open not allowed by ACL"})"},
    };
    for (const Case& test : cases) {
        const RoutedMessage routed = route_message(test.name, test.source);
        EXPECT_EQ(routed.route, test.route) << test.name;
        // Envelopes are compared as whole strings, so key order, spacing and wording of the JSON
        // are all part of the expectation.
        EXPECT_EQ(routed.envelope, test.envelope) << test.name;
    }
}

TEST(BridgeRouting, OnlyTheApplicationsOwnOriginIsLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"mirrovane://app", true},
        {"mirrovane://app/", true},
        {"mirrovane://app/index.html?x#y", true},
        {"mirrovane://app.example/", false},
        {"mirrovane://app@evil/", false},
        {"mirrovane://app:8080/", false},
        {"mirrovane://application/", false},
        {"mirrovane://other/index.html", false},
        {"https://app/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [address, local] : cases) EXPECT_EQ(is_application_address(address), local) << address;
}

}  // namespace
}  // namespace mirrovane::shell
