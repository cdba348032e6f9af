// The web-app presets: the fixed rows in order, addresses that the web
// address rule keeps as they are, and the answer form.

#include "core/launcher/web_app_presets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/json/writer.h"
#include "core/models/names.h"

namespace mirrovane::launcher {
namespace {

// Pins the built-in table of web-app presets: its rows and their order, the shape of their
// addresses, and the JSON written for one row. The tests call web_app_presets() afresh and share
// no state.
TEST(WebAppPresets, TenFixedRowsInOrder) {
    const std::vector<WebAppPreset> presets = web_app_presets();
    struct Expected {
        const char* id;
        const char* name;
        const char* badge;
        const char* color;
    };
    const std::vector<Expected> expected{
        {"whatsapp", "WhatsApp Web", "WA", "#10B981"}, {"telegram", "Telegram Web", "TG", "#06B6D4"},
        {"gmail", "Gmail", "GM", "#EF4444"},           {"chatgpt", "ChatGPT", "AI", "#10B981"},
        {"claude", "Claude", "CL", "#F59E0B"},         {"discord", "Discord Web", "DC", "#6366F1"},
        {"slack", "Slack Web", "SL", "#8B5CF6"},       {"notion", "Notion", "NT", "#3B82F6"},
        {"x", "X / Twitter", "X", "#6366F1"},          {"youtube", "YouTube Studio", "YT", "#EF4444"},
    };
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter and would read past the end of a shorter table.
    ASSERT_EQ(presets.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(presets[index].id, expected[index].id);
        EXPECT_EQ(presets[index].name, expected[index].name);
        EXPECT_EQ(presets[index].defaultBadge, expected[index].badge);
        EXPECT_EQ(presets[index].colorHex, expected[index].color);
    }
    // A second call must give the same rows.
    EXPECT_EQ(web_app_presets(), presets);
}

TEST(WebAppPresets, AddressesAreSecureHostsThatTheAddressRuleKeeps) {
    for (const WebAppPreset& preset : web_app_presets()) {
        const auto normalized = normalize_web_url(preset.url);
        ASSERT_TRUE(normalized) << preset.url;
        // Normalising must change nothing, so a preset is stored in the same form as a typed
        // address.
        EXPECT_EQ(*normalized, preset.url);
        ASSERT_TRUE(preset.url.starts_with("https://")) << preset.url;
        const std::string rest = preset.url.substr(8);
        const std::string path = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/'));
        EXPECT_EQ(path, preset.id == "discord" ? "/app" : "") << preset.url;
        EXPECT_EQ(preset.url.find_first_of("?#"), std::string::npos) << preset.url;
    }
}

TEST(WebAppPresets, AnswerFormHasEveryKeyInOrder) {
    json::Writer writer;
    // Index 8 is the ninth row, "x". Its name contains a slash, which the writer is expected to
    // leave unescaped.
    write_web_app_preset(writer, web_app_presets().at(8));
    EXPECT_EQ(writer.text(),
              "{\"id\":\"x\",\"name\":\"X / Twitter\",\"url\":\"https://x.com\",\"defaultBadge\":\"X\","
              "\"colorHex\":\"#6366F1\"}");
}

}  // namespace
}  // namespace mirrovane::launcher
