// The shell's rules that need no display: the tray menu's model, the answer
// envelopes the page receives (the shell writes its own, as it links no core,
// so they are held to the commands' envelopes byte for byte), and the dialog
// settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "desktop/commands/dispatch.h"
#include "desktop/shell/bridge_protocol.h"
#include "desktop/shell/dialog_options.h"
#include "desktop/shell/tray_menu.h"

namespace mirrovane::shell {
namespace {

// Compares the shell's small text functions with tables of expected results written out in each
// test. The two envelope tests work from different sides: the first parses the shell's JSON and
// expects the original text back, the second compares bytes with what commands::answer_envelope
// writes for the same answer. The tests share no state, and the loops print the input, so a
// failure names its case.
TEST(TrayMenu, HoldsItsItemsInOrderWithTheirActions) {
    std::vector<std::string> rows;
    for (const TrayMenuEntry& entry : tray_menu_entries()) {
        rows.push_back(entry.is_separator() ? "-" : std::string(entry.id) + "=" + std::string(entry.label));
        if (!entry.is_separator()) {
            EXPECT_EQ(tray_action_for(entry.id), entry.action) << entry.id;
        }
    }
    // Comparing the whole list at once makes an added, missing, renamed or reordered entry fail; a
    // separator has no id to look up and stands here as "-".
    EXPECT_EQ(rows, (std::vector<std::string>{"show=Open Mirrovane", "stop_all=Stop All Running Clones", "-",
                                              "quit=Quit Mirrovane"}));
    // Ids match exactly: a capital letter, a trailing space or an empty id gives None, not the
    // nearest action.
    const std::pair<const char*, TrayAction> choices[] = {
        {"show", TrayAction::ShowMainWindow}, {"stop_all", TrayAction::StopAllClones},
        {"quit", TrayAction::Quit},           {"Quit", TrayAction::None},
        {"quit ", TrayAction::None},          {"", TrayAction::None},
        {"exit", TrayAction::None},
    };
    for (const auto& [id, action] : choices) EXPECT_EQ(tray_action_for(id), action) << id;
}

TEST(AnswerEnvelopes, CarryAnyTextUnchanged) {
    // The space after \x1f matters: a hex escape takes every hex digit that follows, so "\x1fe"
    // would swallow the "e" of "end".
    const std::string texts[] = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        "controls \n\r\t\b\f \x01 \x1f end",
        "T\u00FCrk\u00E7e \u2014 \U0001F642",
        "\xE2\x80\xA8 line separators \xE2\x80\xA9",
    };
    for (const std::string& text : texts) {
        const auto refused = json::parse_value(error_envelope(text));
        // Must stop the test here, as the lines below dereference the parsed value.
        ASSERT_TRUE(refused.has_value()) << error_envelope(text);
        EXPECT_EQ(refused->find("ok")->as_bool(), false);
        EXPECT_EQ(refused->find("error")->as_string(), text);

        const auto chosen = json::parse_value(text_envelope(text));
        ASSERT_TRUE(chosen.has_value()) << text_envelope(text);
        EXPECT_EQ(chosen->find("ok")->as_bool(), true);
        EXPECT_EQ(chosen->find("value")->as_string(), text);
    }
    // Null is an answer of its own: text_envelope("") carries an empty string, not null.
    EXPECT_EQ(null_envelope(), R"({"ok":true,"value":null})");
    EXPECT_EQ(command_not_found_text("plugin:x|y"), "Command plugin:x|y not found");
}

TEST(AnswerEnvelopes, MatchTheCommandsOwnByteForByte) {
    // The explicit length 12 keeps the text behind the nul; without it the string would end after
    // "nul ". The invalid UTF-8 is only compared, never parsed, so both writers have to treat it
    // alike.
    std::vector<std::string> texts = {
        "",
        "Command plugin:x|y not found",
        "Path does not exist: /home/someone/\"quoted\" \\ back",
        std::string("nul \0 inside", 12),
        "\x7f delete, \x1f unit separator",
        "invalid \xC3 \xFF \xED\xA0\x80 UTF-8",
        "T\u00FCrk\u00E7e \u2014 \U0001F642 \u2028",
    };
    // Every byte alone, and once at each place inside a longer run, where a
    // writer that skips plain stretches in blocks could go wrong.
    for (int byte = 0; byte < 256; ++byte) texts.emplace_back(1, static_cast<char>(byte));
    // Twenty bytes reach past blocks of 8 and 16, so the special byte falls on both sides of such
    // a boundary, as at offsets 7 and 8 or 15 and 16.
    for (std::size_t offset = 0; offset < 20; ++offset) {
        for (const char special : {'"', '\\', '\n', '\x01'}) {
            std::string text(20, 'a');
            text[offset] = special;
            texts.push_back(text);
        }
    }
    for (const std::string& text : texts) {
        std::string literal;
        json::append_escaped_string(literal, text);
        EXPECT_EQ(json_string(text), literal) << literal;
        EXPECT_EQ(error_envelope(text), commands::answer_envelope(commands::CommandAnswer{false, text})) << literal;
        // A successful answer holds finished JSON that goes into the envelope as it is, so it
        // takes the quoted literal; a refused one holds plain text that the envelope escapes
        // itself.
        EXPECT_EQ(text_envelope(text), commands::answer_envelope(commands::CommandAnswer{true, literal})) << literal;
    }
    EXPECT_EQ(null_envelope(), commands::answer_envelope(commands::CommandAnswer{true, "null"}));
    EXPECT_EQ(command_not_found_text("plugin:x|y"), commands::command_not_found_text("plugin:x|y"));
}

TEST(DialogSettings, ExtensionsMatchInAnyLetterCase) {
    // Each letter becomes a pair such as [zZ], while digits and dots stay as they are. A star is
    // put in brackets to match only itself, so "a*" gives "*.[aA][*]".
    const std::pair<const char*, const char*> cases[] = {
        {"zip", "*.[zZ][iI][pP]"}, {"png", "*.[pP][nN][gG]"},
        {"7z", "*.7[zZ]"},         {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
        {"a*", "*.[aA][*]"},       {"", "*."},
    };
    for (const auto& [extension, pattern] : cases) EXPECT_EQ(extension_pattern(extension), pattern) << extension;
}

TEST(DialogSettings, TheSaveDialogStartsFromTheDefaultPath) {
    struct Case {
        const char* default_path;
        const char* folder;
        const char* name;
    };
    // An absolute path splits at its last slash, and "/x.zip" keeps "/" as its folder. A relative
    // one gives no folder, and its slash becomes an underscore: "a/b:c" turns into "a_b:c".
    const Case cases[] = {
        {"Work Mail.mirrovane.zip", "", "Work Mail.mirrovane.zip"},
        {"a/b:c.mirrovane.zip", "", "a_b:c.mirrovane.zip"},
        {"/home/someone/Backups/x.zip", "/home/someone/Backups", "x.zip"},
        {"/x.zip", "/", "x.zip"},
        {"", "", ""},
    };
    for (const Case& test : cases) {
        const SaveStart start = save_start(test.default_path);
        EXPECT_EQ(start.folder, test.folder) << test.default_path;
        EXPECT_EQ(start.name, test.name) << test.default_path;
    }
}

}  // namespace
}  // namespace mirrovane::shell
