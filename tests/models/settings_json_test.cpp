// Settings, workspace groups and create requests: defaults, refusals from
// text and from values, and the written forms.

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/names.h"
#include "core/models/settings_json.h"
#include "tests/helpers/temp_home.h"
#include "tests/models/json_outcomes.h"

namespace mirrovane {

// Create requests are only read, so the table-driven helpers get a codec here.
namespace json {
// Both overloads let TRY_ASSIGN hand an error straight back, so a refusal keeps the wording and
// type its reader gave it: a JsonError with a place from text, a plain string from a value.
template <>
struct Codec<CloneCreateSpec> {
    static Expected<void, JsonError> read(Reader& reader, CloneCreateSpec& out) {
        TRY_ASSIGN(out, clone_create_spec_from_json(reader));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, CloneCreateSpec& out) {
        TRY_ASSIGN(out, clone_create_spec_from_value(value));
        return {};
    }
};
}  // namespace json

namespace {

using testing::BothReaders;
using testing::text_outcome;
using testing::value_outcome;

// The test framework builds a new fixture for each test, so the temporary home exists before the
// body runs and is gone after it. The default profiles root is looked up below that home.
class SettingsJson : public ::testing::Test {
protected:
    testing::TempHome home;
};

// Runs one text through both readers and demands equal records, so the text has to be valid JSON
// that both accept. T must be default constructible, copyable and comparable.
template <class T>
T read_both(std::string_view text) {
    json::Reader reader(text);
    auto from_text = json::read_from_text<T>(reader);
    EXPECT_TRUE(from_text) << text << ": " << (from_text ? "" : json_error_description(from_text.error()));
    auto from_value = json::read_from_value<T>(json::parse_value(text).value());
    EXPECT_TRUE(from_value) << text << ": " << (from_value ? "" : from_value.error());
    // EXPECT_TRUE records a failure and carries on, so this guard keeps the lines below from
    // dereferencing a result that holds an error.
    if (!from_text || !from_value) return T{};
    EXPECT_EQ(*from_text, *from_value) << text;
    return *from_text;
}

// Each row gives two expectations because text errors carry a place and value errors do not.
// Printing the text on failure tells which row broke.
template <class T>
void expect_outcomes(const std::vector<BothReaders>& cases) {
    for (const BothReaders& c : cases) {
        EXPECT_EQ(text_outcome<T>(c.text), c.from_text) << c.text;
        EXPECT_EQ(value_outcome<T>(c.text), c.from_value) << c.text;
    }
}

TEST_F(SettingsJson, DefaultSettingsPointAtTheProfilesRootOfThisHome) {
    const CloneSettings settings = default_clone_settings();
    EXPECT_EQ(settings.defaultProfilesRoot, path_to_text(default_profiles_root()));
    // The second comparison fixes the actual folder. The first alone would still pass if the
    // settings and default_profiles_root() were wrong in the same way.
    EXPECT_EQ(settings.defaultProfilesRoot, path_to_text(home.home() / "MirrovaneData"));
    EXPECT_TRUE(settings.defaultAddToDockOrTaskbar && settings.defaultCreateDesktopShortcut &&
                settings.confirmBeforeReset);
    EXPECT_EQ(settings.language, "tr");
}

TEST_F(SettingsJson, SettingsNeedOnlyTheProfilesRootAndDropUnknownKeys) {
    // "theme" names no member. It must not cause a refusal here, and it must be gone from the text
    // written further down.
    const CloneSettings settings = read_both<CloneSettings>(R"({"theme":"dark","defaultProfilesRoot":"/r"})");
    EXPECT_EQ(settings.defaultProfilesRoot, "/r");
    EXPECT_TRUE(settings.defaultAddToDockOrTaskbar && settings.defaultCreateDesktopShortcut &&
                settings.confirmBeforeReset);
    EXPECT_EQ(settings.language, "tr");
    // In array form the members are taken by position, so a lone "/r" fills the first one and the
    // other four keep their defaults, giving the same record as the object.
    EXPECT_EQ(read_both<CloneSettings>(R"(["/r"])"), settings);

    json::Writer writer(json::Layout::Stored);
    clone_settings_to_json(settings, writer);
    EXPECT_EQ(writer.text(),
              "{\n  \"defaultProfilesRoot\": \"/r\",\n  \"defaultAddToDockOrTaskbar\": true,\n"
              "  \"defaultCreateDesktopShortcut\": true,\n  \"confirmBeforeReset\": true,\n  \"language\": \"tr\"\n}");

    // Columns count from 1 and name the last character read. In the null row the key ends at
    // column 21, the colon is 22 and null covers 23 to 26, hence column 26. The repeated
    // "language" key is refused at its closing quote, column 27, while the parsed value has
    // already merged the two and reads without error. For the sixth array element the text reader
    // stops at the surplus 1, also column 27, but the value reader knows the whole length and
    // reports 6.
    expect_outcomes<CloneSettings>({
        {"{}", "missing field `defaultProfilesRoot` at line 1 column 2", "missing field `defaultProfilesRoot`"},
        {"[]", "invalid length 0, expected struct CloneSettings with 5 elements at line 1 column 2",
         "invalid length 0, expected struct CloneSettings with 5 elements"},
        {R"({"confirmBeforeReset":null,"defaultProfilesRoot":"/r"})",
         "invalid type: null, expected a boolean at line 1 column 26", "invalid type: null, expected a boolean"},
        {R"({"language":"en","language":"de","defaultProfilesRoot":"/r"})",
         "duplicate field `language` at line 1 column 27", "ok"},
        {R"(["/r",true,true,true,"tr",1])", "trailing characters at line 1 column 27",
         "invalid length 6, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct CloneSettings at line 1 column 4",
         "invalid type: boolean `true`, expected struct CloneSettings"},
    });
}

TEST_F(SettingsJson, GroupsNeedEveryMemberAndWriteIdsInCanonicalForm) {
    // Holds every member except launchDelayMs, so the same string serves for the complete record
    // and for the one refused below. The ids mix upper case, braces and missing hyphens on
    // purpose.
    const std::string members =
        R"("id":"{0000000A-0000-4000-8000-00000000000B}","name":"Work","colorHex":"#fff",)"
        R"("cloneIds":["5F0C2B9E4D1A4C3E9B7A0123456789AB","{5f0c2b9e-4d1a-4c3e-9b7a-0123456789ac}"],)"
        R"("createdAt":"2025-03-01T10:20:30Z")";
    const CloneWorkspaceGroup group = read_both<CloneWorkspaceGroup>("{" + members + R"(,"launchDelayMs":250})");
    json::Writer writer(json::Layout::Compact);
    clone_workspace_group_to_json(group, writer);
    // launchDelayMs came last in the input but is written before createdAt, so the output follows
    // the record's own order and not the order read. Each id comes out in lower case with hyphens
    // and without braces.
    EXPECT_EQ(writer.text(),
              R"({"id":"0000000a-0000-4000-8000-00000000000b","name":"Work","colorHex":"#fff","cloneIds":)"
              R"(["5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab","5f0c2b9e-4d1a-4c3e-9b7a-0123456789ac"],)"
              R"("launchDelayMs":250,"createdAt":"2025-03-01T10:20:30Z"})");

    const std::string without_delay = "{" + members + "}";
    // A missing member is noticed only at the closing brace, so its column equals the length of
    // the text. The rows with one bad member lack the others too, yet report the bad one, because
    // it is met first. A negative whole number is an invalid value, a fraction an invalid type.
    expect_outcomes<CloneWorkspaceGroup>({
        {without_delay, "missing field `launchDelayMs` at line 1 column " + std::to_string(without_delay.size()),
         "missing field `launchDelayMs`"},
        {R"({"launchDelayMs":-5})", "invalid value: integer `-5`, expected u64 at line 1 column 19",
         "invalid value: integer `-5`, expected u64"},
        {R"({"launchDelayMs":0.5})", "invalid type: floating point `0.5`, expected u64 at line 1 column 20",
         "invalid type: floating point `0.5`, expected u64"},
        {R"({"cloneIds":["x"]})", "UUID parsing failed: invalid character: found `x` at 1 at line 1 column 16",
         "UUID parsing failed: invalid character: found `x` at 1"},
        {R"(["0000000a-0000-4000-8000-00000000000b","n","#f",[],1])",
         "invalid length 5, expected struct CloneWorkspaceGroup with 6 elements at line 1 column 54",
         "invalid length 5, expected struct CloneWorkspaceGroup with 6 elements"},
    });
}

TEST_F(SettingsJson, CreateRequestsDefaultAllButKindAndName) {
    // The smallest accepted request; every check below is about a member this text does not
    // mention.
    const CloneCreateSpec spec = read_both<CloneCreateSpec>(R"({"kind":"appInstance","name":"Code"})");
    EXPECT_EQ(spec.name, "Code");
    EXPECT_EQ(spec.sourceAppPath, "");
    EXPECT_FALSE(spec.sourceAppName || spec.webUrl || spec.customProfileDirectory);
    EXPECT_EQ(spec.strategy, LaunchStrategy::AutoDetect);
    EXPECT_EQ(spec.iconStyle, default_icon_style());
    EXPECT_EQ(spec.appearance, AppearanceMode::FollowSystem);
    EXPECT_TRUE(spec.isolateHomeAndKeyring && spec.shareVscodeExtensions && spec.addToDockOrTaskbar &&
                spec.createDesktopShortcut);
    EXPECT_FALSE(spec.eraseDataOnExit || spec.launchAtStartup);
    EXPECT_TRUE(spec.customArguments.empty() && spec.environmentVariables.empty() && spec.notes.empty());
    EXPECT_EQ(spec.symlinkShare, SymlinkShareOptions{});
    EXPECT_EQ(spec.proxy, default_proxy_config());

    EXPECT_EQ(read_both<CloneCreateSpec>(R"(["appInstance","Code"])"), spec);
    // For these three optional members null means the same as absent. That does not hold for plain
    // strings: null for notes or sourceAppPath is refused below.
    EXPECT_EQ(
        read_both<CloneCreateSpec>(
            R"({"kind":"appInstance","name":"Code","sourceAppName":null,"webUrl":null,"customProfileDirectory":null})"),
        spec);

    // Twenty valid elements followed by a surplus 7. The text reader complains only at the 7, the
    // last character but one, which also shows that it accepted the full twenty before it.
    std::string twenty_one = R"(["webApp","W","",null,null,"autoDetect",null,{"badgeText":"2","badgeColorHex":"#1"},)"
                             R"("dark",true,true,false,false,[],[],{},{},"",true,true,7])";
    expect_outcomes<CloneCreateSpec>({
        {R"({"kind":"appInstance","name":"Code","notes":null})",
         "invalid type: null, expected a string at line 1 column 48", "invalid type: null, expected a string"},
        {R"({"sourceAppPath":null,"kind":"appInstance","name":"Code"})",
         "invalid type: null, expected a string at line 1 column 21", "invalid type: null, expected a string"},
        {R"({"name":"Code"})", "missing field `kind` at line 1 column 15", "missing field `kind`"},
        {R"(["webApp"])", "invalid length 1, expected struct CloneCreateSpec with 20 elements at line 1 column 10",
         "invalid length 1, expected struct CloneCreateSpec with 20 elements"},
        {twenty_one, "trailing characters at line 1 column " + std::to_string(twenty_one.size() - 1),
         "invalid length 21, expected fewer elements in array"},
    });
}

}  // namespace
}  // namespace mirrovane
