#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "desktop/shell/bridge_protocol.h"
#include "desktop/shell/permissions.h"

namespace mirrovane::shell {
namespace {

constexpr CallSource main_page{"main", "main", true};

TEST(PagePermissions, GrantThePluginCommandsOfTheMainWindowsOwnPage) {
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
    EXPECT_EQ(resolve_access(std::string_view("plugin:dialog|open\0", 19), main_page), Access::Refused);
}

TEST(PagePermissions, AnotherPageCallsNothingAndAnotherWindowNoPluginCommand) {
    const CallSource other_origin{"main", "main", false};
    const CallSource other_window{"settings", "settings", true};
    for (const char* command : {"plugin:dialog|open", "get_app_meta", "plugin:nothing|here"}) {
        EXPECT_EQ(resolve_access(command, other_origin), Access::Refused) << command;
    }
    EXPECT_EQ(resolve_access("plugin:dialog|open", other_window), Access::Refused);
    EXPECT_EQ(resolve_access("list_clones_enriched", other_window), Access::Dispatcher);
}

TEST(PagePermissions, TheTableHoldsNinetyNineSortedNamesPerPlugin) {
    const auto names = granted_plugin_commands();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    std::map<std::string, int> per_plugin;
    for (const std::string_view name : names) {
        ASSERT_TRUE(is_plugin_command(name)) << name;
        const std::string_view rest = name.substr(7);
        ASSERT_NE(rest.find('|'), std::string_view::npos) << name;
        ++per_plugin[std::string(rest.substr(0, rest.find('|')))];
        EXPECT_EQ(resolve_access(name, main_page), Access::Plugin) << name;
    }
    EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8}, {"dialog", 2}, {"event", 4}, {"image", 5},
                                                      {"menu", 22}, {"opener", 1}, {"path", 8}, {"resources", 1},
                                                      {"tray", 12}, {"webview", 4}, {"window", 32}}));
}

TEST(BridgeRouting, SendsEachNameWhereItsPermissionSays) {
    struct Case {
        std::string name;
        CallSource source;
        BridgeRoute route;
        std::string envelope;
    };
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
