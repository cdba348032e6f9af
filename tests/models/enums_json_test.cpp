// Enumerations in JSON: the two accepted shapes, every refusal with its
// message (and place, from text), and the round trip of every variant.

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/enums_json.h"
#include "tests/helpers/temp_home.h"
#include "tests/models/json_outcomes.h"

namespace mirrovane {
namespace {

using testing::BothReaders;
using testing::text_outcome;
using testing::value_outcome;

// A new fixture object, and with it a new TempHome, is made for each test.
class EnumsJson : public ::testing::Test {
protected:
    testing::TempHome home;
};

// Shared tail of the unknown-variant messages; it must list the names in the order the message
// prints them.
constexpr const char* appearance_names = "one of `followSystem`, `light`, `dark`";

TEST_F(EnumsJson, AcceptsTheNameAsStringOrAsTheKeyOfAnObjectHoldingNull) {
    for (const char* text : {R"("dark")", R"("d\u0061rk")", R"({"dark":null})", " { \"dark\" : null } "}) {
        json::Reader reader(text);
        auto read = enum_from_json<AppearanceMode>(reader);
        ASSERT_TRUE(read) << text << ": " << json_error_description(read.error());
        EXPECT_EQ(*read, AppearanceMode::Dark) << text;
        auto value = json::parse_value(text);
        EXPECT_EQ(enum_from_value<AppearanceMode>(*value).value(), AppearanceMode::Dark) << text;
    }
}

TEST_F(EnumsJson, RefusesEverythingElseWithTheReadersOwnMessages) {
    // `Light` differs from an accepted name only in its capital, which shows that names are
    // matched by exact case.
    const std::string unknown_light = std::string("unknown variant `Light`, expected ") + appearance_names;
    const std::string single_key = "invalid value: map, expected map with a single key";
    // The text reader gives null, numbers, lists and booleans one message, placed at their first
    // character, while the value reader can name the type it was given. With two keys the text
    // reader stops after the first null, at column 12, where it wants the closing brace; the value
    // reader sees the whole map and objects to the number of keys.
    const BothReaders cases[] = {
        {R"("Light")", unknown_light + " at line 1 column 7", unknown_light},
        {R"({"Light":null})", unknown_light + " at line 1 column 8", unknown_light},
        {"null", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
        {"12", "expected value at line 1 column 1", "invalid type: integer `12`, expected string or map"},
        {"[]", "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
        {"true", "expected value at line 1 column 1", "invalid type: boolean `true`, expected string or map"},
        {"{}", "expected value at line 1 column 2", single_key},
        {R"({"dark":null,"light":null})", "expected value at line 1 column 12", single_key},
        {R"({"dark":{}})", "invalid type: map, expected unit at line 1 column 8", "invalid type: map, expected unit"},
        {R"({"dark":[]})", "invalid type: sequence, expected unit at line 1 column 8",
         "invalid type: sequence, expected unit"},
        {R"({"dark":1})", "invalid type: integer `1`, expected unit at line 1 column 9",
         "invalid type: integer `1`, expected unit"},
        {R"({"dark":"x"})", "invalid type: string \"x\", expected unit at line 1 column 11",
         "invalid type: string \"x\", expected unit"},
    };
    for (const BothReaders& c : cases) {
        EXPECT_EQ(text_outcome<AppearanceMode>(c.text), c.from_text) << c.text;
        EXPECT_EQ(value_outcome<AppearanceMode>(c.text), c.from_value) << c.text;
    }
}

// These texts are not valid JSON, so parsing them into a value would already fail; only the text
// reader is asked.
TEST_F(EnumsJson, TextFaultsInsideTheObjectForm) {
    // Where the input ends too early, the column is the number of characters read: 0 for the empty
    // text, 7 for `{"dark"` and 12 for `{"dark":null`. A wrong character is placed at itself, such
    // as the `n` in column 9 where the colon is due.
    const std::pair<const char*, const char*> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"("dar)", "EOF while parsing a string at line 1 column 4"},
        {"{", "EOF while parsing a value at line 1 column 1"},
        {"{1:null}", "key must be a string at line 1 column 2"},
        {R"({"dark" null})", "expected `:` at line 1 column 9"},
        {R"({"dark")", "EOF while parsing an object at line 1 column 7"},
        {R"({"dark":)", "EOF while parsing a value at line 1 column 8"},
        {R"({"dark":null)", "EOF while parsing an object at line 1 column 12"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text_outcome<AppearanceMode>(text), expected) << text;
}

// CloneKind has two names and gets the "or" form; longer lists get "one of". The refused text is
// quoted as it is, so an empty string shows as two backquotes with nothing between them.
TEST_F(EnumsJson, ListsTwoNamesWithOrAndMoreWithOneOf) {
    EXPECT_EQ(value_outcome<CloneKind>(R"("app")"), "unknown variant `app`, expected `appInstance` or `webApp`");
    EXPECT_EQ(value_outcome<ProxyScheme>(R"("HTTP")"),
              "unknown variant `HTTP`, expected one of `http`, `https`, `socks5`");
    EXPECT_EQ(value_outcome<BadgeStyle>(R"("")"),
              "unknown variant ``, expected one of `outlinedLabel`, `cornerPill`, `bottomBanner`, `topRightTag`, "
              "`ringOnly`, `none`");
}

// Writes each variant and reads it back through both readers. The loop is driven by the name
// table, so a variant added with its name is covered without a change here.
template <class E>
void expect_every_variant_round_trips() {
    for (std::size_t index = 0; index < EnumNames<E>::names.size(); ++index) {
        // The cast relies on the enumerators being numbered from 0 without gaps, in the order of
        // EnumNames<E>::names.
        const auto variant = static_cast<E>(index);
        // A lone string has nothing to indent, so both layouts must give the same quoted name.
        for (json::Layout layout : {json::Layout::Stored, json::Layout::Compact}) {
            json::Writer writer(layout);
            enum_to_json(variant, writer);
            EXPECT_EQ(writer.text(), "\"" + std::string(EnumNames<E>::names[index]) + "\"");
            json::Reader reader(writer.text());
            EXPECT_EQ(enum_from_json<E>(reader).value(), variant);
            EXPECT_EQ(enum_from_value<E>(*json::parse_value(writer.text())).value(), variant);
        }
    }
}

// Each enum has to be listed by hand; a new one is not tested until a line is added here.
TEST_F(EnumsJson, EveryVariantReadsBackAsWritten) {
    expect_every_variant_round_trips<CloneKind>();
    expect_every_variant_round_trips<DetectedEngine>();
    expect_every_variant_round_trips<LaunchStrategy>();
    expect_every_variant_round_trips<BadgeStyle>();
    expect_every_variant_round_trips<AppearanceMode>();
    expect_every_variant_round_trips<ProxyScheme>();
}

}  // namespace
}  // namespace mirrovane
