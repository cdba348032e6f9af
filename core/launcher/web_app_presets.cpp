/*
 * Supplies the built-in table of web services and turns one row of it into a JSON object. The
 * table is built afresh on each call, so a caller owns its copy and can change it without
 * affecting later calls.
 */
#include "core/launcher/web_app_presets.h"

namespace mirrovane::launcher {

std::vector<WebAppPreset> web_app_presets() {
    return {
        {"whatsapp", "WhatsApp Web", "https://web.whatsapp.com", "WA", "#10B981"},
        {"telegram", "Telegram Web", "https://web.telegram.org", "TG", "#06B6D4"},
        {"gmail", "Gmail", "https://mail.google.com", "GM", "#EF4444"},
        {"chatgpt", "ChatGPT", "https://chatgpt.com", "AI", "#10B981"},
        {"claude", "Claude", "https://claude.ai", "CL", "#F59E0B"},
        {"discord", "Discord Web", "https://discord.com/app", "DC", "#6366F1"},
        {"slack", "Slack Web", "https://app.slack.com", "SL", "#8B5CF6"},
        {"notion", "Notion", "https://www.notion.so", "NT", "#3B82F6"},
        {"x", "X / Twitter", "https://x.com", "X", "#6366F1"},
        {"youtube", "YouTube Studio", "https://studio.youtube.com", "YT", "#EF4444"},
    };
}

// Writes one whole object, so a list of presets needs an array opened around the calls. The keys
// are spelled out by hand: a field added to the struct stays out of the answer until it gets a
// line here.
void write_web_app_preset(json::Writer& writer, const WebAppPreset& preset) {
    writer.begin_object();
    writer.member_string("id", preset.id);
    writer.member_string("name", preset.name);
    writer.member_string("url", preset.url);
    writer.member_string("defaultBadge", preset.defaultBadge);
    writer.member_string("colorHex", preset.colorHex);
    writer.end_object();
}

}  // namespace mirrovane::launcher
