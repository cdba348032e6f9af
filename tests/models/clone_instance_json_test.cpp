// The clone record in JSON: the golden stored and command forms of one full
// record, the defaults of a record holding only its required keys, every
// refusal of both readers (with places from text), the accepted id and time
// forms and the array form's lengths.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/clone_instance_json.h"
#include "tests/helpers/temp_home.h"
#include "tests/models/json_outcomes.h"

namespace mirrovane {
namespace {

using testing::BothReaders;
using testing::text_outcome;
using testing::value_outcome;

// Checks the JSON form of `CloneInstance` from both directions: what the writer produces, and what
// the text reader and the value reader accept or refuse. `object_with` and `array_of` build inputs
// from two shared lists, and `required_only` is the record those inputs must read as, so the three
// have to change together. `read_both` sends an accepted text through both readers and demands
// equal records, while refused texts go through `text_outcome` and `value_outcome`, which turn
// each result into a string to compare. `written` closes the loop by giving back the compact text
// of a record that was read or built.
class CloneInstanceJson : public ::testing::Test {
protected:
    testing::TempHome home;
};

// The path is joined onto the `MIRROVANE_SOURCE_DIR` macro, so the golden files are read from the
// source tree and an edit to one takes effect without copying it.
std::string fixture(const char* name) {
    return testing::read_file(std::filesystem::path(MIRROVANE_SOURCE_DIR) / "tests/fixtures/json" / name);
}

// These two helpers unwrap the parse result at once, so pass them only well-formed literals: a
// refused text leaves no value to take.
Uuid uuid(std::string_view text) { return parse_uuid(text).value(); }
Timestamp time_of(std::string_view text) { return parse_rfc3339(text).value(); }

// The record the golden files hold.
CloneInstance full_record() {
    // Members are set away from their defaults wherever a default is known from the cases below
    // (`WebApp` rather than the app instance kind, `Dark` rather than following the system), so a
    // member the writer or a reader drops shows up as a difference.
    CloneInstance clone;
    clone.id = uuid("5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab");
    // The literal is split because a hex escape swallows every hex digit after it: "\x87al" would
    // be read as the escape \x87a followed by "l". The quotes inside the name also make the writer
    // escape something.
    clone.name =
        "\xc3\x87"
        "al\xc4\xb1\xc5\x9f"
        "ma \xe2\x80\x94 \"Work\" 2";
    clone.kind = CloneKind::WebApp;
    clone.sourceAppName = "Chromium";
    clone.sourceAppPath = "/usr/bin/chromium";
    clone.sourceAppId = "web.calisma-work-2";
    clone.detectedEngine = DetectedEngine::Chromium;
    clone.strategy = LaunchStrategy::ChromiumProfile;
    // The C++ text ends in one backslash and a "u". In JSON that backslash must itself be escaped,
    // or a reader would take it for the start of a Unicode escape.
    clone.webUrl = "https://example.org/app?x=1&y=\\u";
    clone.shortcutPath = "/home/user/.local/share/applications/mirrovane-5f0c2b9e.desktop";
    clone.wmClassOrAumid = "mirrovane.calisma-work-2.5f0c2b9e";
    // Split for the same reason as the name: the "a" after \x87 is a hex digit.
    clone.profileDirectoryPath =
        "/home/user/MirrovaneData/\xc3\x87"
        "al\xc4\xb1\xc5\x9f"
        "ma-5f0c2b9e";
    clone.iconPngPath = "/home/user/.local/share/Mirrovane/Icons/5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab.png";
    clone.iconIcoPath = "/home/user/.local/share/Mirrovane/Icons/5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab.ico";
    // The members are given by position, so reordering `IconStyleConfig` changes their meaning
    // here. 0.25 is exact in binary, which keeps rounding out of the byte comparison.
    clone.iconStyle = IconStyleConfig{
        "W", "#10B981", BadgeStyle::CornerPill, true, "/home/user/Pictures/work.png", "#FAFAFA", "#111111", 0.25f};
    clone.appearance = AppearanceMode::Dark;
    // This flag and the next are true by default and the three after them false, so all five are
    // inverted here.
    clone.isolateHomeAndKeyring = false;
    clone.shareVscodeExtensions = false;
    clone.eraseDataOnExit = true;
    clone.launchAtStartup = true;
    clone.isFavorite = true;
    clone.customArguments = {"--force-device-scale-factor=1.25", "tab\there"};
    clone.environmentVariables = {EnvVarEntry{"LANG", "tr_TR.UTF-8"}, EnvVarEntry{"BELL", "\a"}};
    // Set by position. The mix of true and false exposes a flag read into the wrong place, unless
    // both places hold the same value.
    clone.symlinkShare = SymlinkShareOptions{false, true, false, true, true, false, true};
    clone.proxy = CloneProxyConfig{true, ProxyScheme::Socks5, "127.0.0.1", 1080, "localhost"};
    clone.notes = "first line\nsecond line";
    // Seven significant fraction digits, more than the three and six digit forms that the time
    // test covers.
    clone.createdAt = time_of("2025-03-01T10:20:30.123456700Z");
    clone.lastLaunchedAt = time_of("2025-03-02T08:00:00Z");
    // The largest 64-bit unsigned value, 2^64 - 1. One more no longer reads as an integer, as the
    // refusal table shows.
    clone.launchCount = 18446744073709551615u;
    return clone;
}

// Whole texts are compared, so a change in member order, spacing, number form or escaping fails
// here even when the result would still read back equal.
TEST_F(CloneInstanceJson, GoldenListIsWrittenByteForByteInBothLayoutsAndReadsBackEqual) {
    const std::vector<CloneInstance> list{full_record()};
    const std::string stored = fixture("clones_stored.json");
    const std::string compact = fixture("clones_compact.json");
    // An empty golden text ends the test here, before the longer comparisons add noise.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(json::write_document(list, json::Layout::Stored), stored);
    EXPECT_EQ(json::write_document(list, json::Layout::Compact), compact);

    // Reading starts from the golden text and not from the writer's output, so an error shared by
    // writer and reader cannot cancel itself out.
    auto from_stored = json::read_document<std::vector<CloneInstance>>(stored);
    ASSERT_TRUE(from_stored) << json_error_description(from_stored.error());
    EXPECT_EQ(*from_stored, list);
    auto from_compact = json::read_document<std::vector<CloneInstance>>(compact);
    ASSERT_TRUE(from_compact);
    EXPECT_EQ(*from_compact, list);
    // The value reader works on an already parsed value and reports plain text, which is why its
    // error is streamed directly while the text reader's goes through `json_error_description`.
    auto from_value = json::read_from_value<std::vector<CloneInstance>>(json::parse_value(compact).value());
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, list);
}

// Each second item is raw JSON, quotes included, because `object_with` pastes it in unchanged.
const std::vector<std::pair<std::string, std::string>> required_members = {
    {"id", R"("00000000-0000-4000-8000-000000000001")"},
    {"name", R"("A")"},
    {"kind", R"("appInstance")"},
    {"sourceAppName", R"("Code")"},
    {"sourceAppPath", R"("/usr/bin/code")"},
    {"sourceAppId", R"("code")"},
    {"detectedEngine", R"("vscodeFamily")"},
    {"strategy", R"("electronProfile")"},
    {"shortcutPath", R"("")"},
    {"wmClassOrAumid", R"("w")"},
    {"profileDirectoryPath", R"("/p")"},
    {"iconPngPath", R"("/i.png")"},
    {"iconIcoPath", R"("/i.ico")"},
    {"createdAt", R"("2025-01-01T00:00:00Z")"},
};

// An object with `first` members in front (so that their places are easy to
// count) and then the required members not named in `without`.
std::string object_with(const std::string& first, const std::set<std::string>& without = {}) {
    // `first` must come without a trailing comma. With `"launchCount":-1` the text begins
    // `{"launchCount":-1,"id":...`, which puts the value at columns 16 and 17 whatever follows.
    std::string text = "{" + first;
    for (const auto& [key, value] : required_members) {
        // A required key supplied through `first` must also be named in `without`. Otherwise it
        // appears twice and the text reader refuses the object as having a duplicate field.
        if (without.count(key)) continue;
        // A length above 1 means something already follows the opening brace. With an empty
        // `first`, the first required member is therefore written without a comma before it.
        if (text.size() > 1) text += ",";
        text += "\"" + key + "\":" + value;
    }
    return text + "}";
}

// Every value in declaration order, as the array form holds them.
const std::vector<std::string> array_elements = {R"("00000000-0000-4000-8000-000000000001")",
                                                 R"("A")",
                                                 R"("appInstance")",
                                                 R"("Code")",
                                                 R"("/usr/bin/code")",
                                                 R"("code")",
                                                 R"("vscodeFamily")",
                                                 R"("electronProfile")",
                                                 "null",
                                                 R"("")",
                                                 R"("w")",
                                                 R"("/p")",
                                                 R"("/i.png")",
                                                 R"("/i.ico")",
                                                 R"({"badgeText":"2","badgeColorHex":"#3B82F6"})",
                                                 R"("followSystem")",
                                                 "true",
                                                 "true",
                                                 "false",
                                                 "false",
                                                 "false",
                                                 "[]",
                                                 "[]",
                                                 "{}",
                                                 "{}",
                                                 R"("")",
                                                 R"("2025-01-01T00:00:00Z")",
                                                 "null",
                                                 "0"};

// `count` may be at most 29, the length of `array_elements`, and is not checked. `tail` is pasted
// in before the closing bracket and brings its own comma: ",1" adds a thirtieth element, "," alone
// a trailing comma.
std::string array_of(std::size_t count, const std::string& tail = "") {
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) text += ",";
        text += array_elements[index];
    }
    return text + tail + "]";
}

// `kind` and `shortcutPath` are required in JSON but not set here, so this record equals the one
// read only while a new `CloneInstance` starts as an app instance with an empty shortcut path.
CloneInstance required_only() {
    CloneInstance clone;
    clone.id = uuid("00000000-0000-4000-8000-000000000001");
    clone.name = "A";
    clone.sourceAppName = "Code";
    clone.sourceAppPath = "/usr/bin/code";
    clone.sourceAppId = "code";
    clone.detectedEngine = DetectedEngine::VscodeFamily;
    clone.strategy = LaunchStrategy::ElectronProfile;
    clone.wmClassOrAumid = "w";
    clone.profileDirectoryPath = "/p";
    clone.iconPngPath = "/i.png";
    clone.iconIcoPath = "/i.ico";
    clone.createdAt = time_of("2025-01-01T00:00:00Z");
    return clone;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function.
// After a failure the caller gets a default record and carries on, so one bad text may be reported
// a second time by the caller's own comparison.
CloneInstance read_both(const std::string& text) {
    json::Reader reader(text);
    auto from_text = clone_instance_from_json(reader);
    EXPECT_TRUE(from_text) << text << ": " << (from_text ? "" : json_error_description(from_text.error()));
    auto value = json::parse_value(text);
    if (!value) {
        ADD_FAILURE() << text << ": " << json_error_description(value.error());
        return CloneInstance{};
    }
    auto from_value = clone_instance_from_value(*value);
    EXPECT_TRUE(from_value) << text << ": " << (from_value ? "" : from_value.error());
    // Both results must hold a record before they are dereferenced below, since the failed
    // expectations above do not stop the function.
    if (!from_text || !from_value) return CloneInstance{};
    EXPECT_EQ(*from_text, *from_value);
    return *from_text;
}

TEST_F(CloneInstanceJson, AbsentOptionalKeysTakeTheirDefaults) {
    const CloneInstance clone = read_both(object_with(""));
    EXPECT_EQ(clone, required_only());
    // `required_only` leaves these members at the initial values of `CloneInstance`, so a wrong
    // default shared by both sides would pass the comparison above. These checks name the expected
    // defaults directly.
    EXPECT_EQ(clone.iconStyle, default_icon_style());
    EXPECT_EQ(clone.proxy, default_proxy_config());
    EXPECT_TRUE(clone.isolateHomeAndKeyring && clone.shareVscodeExtensions);
    EXPECT_FALSE(clone.webUrl || clone.lastLaunchedAt);
    // Nulls where allowed, and keys the record does not define (a key in
    // another letter case included), read as if absent.
    EXPECT_EQ(read_both(object_with(R"("webUrl":null,"lastLaunchedAt":null,"Name":5,"theme":{"a":[]})")),
              required_only());
    // Twenty-seven elements end with `createdAt`, the last one without a default. The two after
    // it, `lastLaunchedAt` and `launchCount`, may be left off the end.
    EXPECT_EQ(read_both(array_of(27)), required_only());
    // The full array holds `{}` for the link sharing and proxy options and only two members for
    // the icon style, so this also covers defaults filled in inside nested records.
    EXPECT_EQ(read_both(array_of(29)), required_only());
}

TEST_F(CloneInstanceJson, BothReadersRefuseWithTheirMessages) {
    const std::string all = object_with("");
    // Two required keys are left out to show that only one is reported: `id`, the earlier of the
    // two.
    const std::string missing_id = object_with("", {"id", "createdAt"});
    const std::string length_expectation = ", expected struct CloneInstance with 29 elements";
    const std::string strategies =
        "one of `autoDetect`, `chromiumProfile`, `electronProfile`, `geckoProfile`, "
        "`homeOverride`, `nativeLaunch`";
    // Columns count from 1 and mostly mark the last character read: in `{"launchCount":-1` the
    // number ends at 17, and a repeated `name` is caught at the end of its second key, 18. A null
    // `kind` is instead reported at its first character, 9. Value messages carry no place, because
    // a parsed value no longer knows one. For the same reason a repeated key is "ok" there. A text
    // that does not parse at all gets the "unparsable: " prefix.
    const std::vector<BothReaders> cases = {
        {missing_id, "missing field `id` at line 1 column " + std::to_string(missing_id.size()), "missing field `id`"},
        {object_with(R"("name":"X","name":"Y")", {"name"}), "duplicate field `name` at line 1 column 18", "ok"},
        {object_with(R"("isolateHomeAndKeyring":null)"), "invalid type: null, expected a boolean at line 1 column 29",
         "invalid type: null, expected a boolean"},
        {object_with(R"("launchCount":-1)"), "invalid value: integer `-1`, expected u64 at line 1 column 17",
         "invalid value: integer `-1`, expected u64"},
        {object_with(R"("launchCount":1.5)"), "invalid type: floating point `1.5`, expected u64 at line 1 column 18",
         "invalid type: floating point `1.5`, expected u64"},
        {object_with(R"("launchCount":"3")"), "invalid type: string \"3\", expected u64 at line 1 column 18",
         "invalid type: string \"3\", expected u64"},
        {object_with(R"("launchCount":18446744073709551616)"),
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 35",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {object_with(R"("id":"0123")", {"id"}), "UUID parsing failed: invalid length: found 4 at line 1 column 12",
         "UUID parsing failed: invalid length: found 4"},
        {object_with(R"("id":5)", {"id"}),
         "invalid type: integer `5`, expected a formatted UUID string at line 1 column 7",
         "invalid type: integer `5`, expected a formatted UUID string"},
        {object_with(R"("createdAt":"2024-13-01T00:00:00Z")", {"createdAt"}),
         "input is out of range at line 1 column 35", "input is out of range"},
        {object_with(R"("lastLaunchedAt":"soon")"), "input contains invalid characters at line 1 column 24",
         "input contains invalid characters"},
        {object_with(R"("lastLaunchedAt":[])"),
         "invalid type: sequence, expected an RFC 3339 formatted date and time string at line 1 column 18",
         "invalid type: sequence, expected an RFC 3339 formatted date and time string"},
        {object_with(R"("kind":null)", {"kind"}), "expected value at line 1 column 9",
         "invalid type: null, expected string or map"},
        {object_with(R"("webUrl":5)"), "invalid type: integer `5`, expected a string at line 1 column 11",
         "invalid type: integer `5`, expected a string"},
        {object_with(R"("customArguments":[1])"), "invalid type: integer `1`, expected a string at line 1 column 21",
         "invalid type: integer `1`, expected a string"},
        {object_with(R"("customArguments":null)"), "invalid type: null, expected a sequence at line 1 column 23",
         "invalid type: null, expected a sequence"},
        {object_with(R"("iconStyle":{})"), "missing field `badgeText` at line 1 column 15",
         "missing field `badgeText`"},
        {object_with(R"("proxy":null)"), "invalid type: null, expected struct CloneProxyConfig at line 1 column 13",
         "invalid type: null, expected struct CloneProxyConfig"},
        // Text reports the first bad member of the document, a value the
        // first in ascending key order.
        {object_with(R"("strategy":"x","appearance":"y")", {"strategy"}),
         "unknown variant `x`, expected " + strategies + " at line 1 column 15",
         "unknown variant `y`, expected one of `followSystem`, `light`, `dark`"},
        {R"("x")", "invalid type: string \"x\", expected struct CloneInstance at line 1 column 3",
         "invalid type: string \"x\", expected struct CloneInstance"},
        {"[]", "invalid length 0" + length_expectation + " at line 1 column 2",
         "invalid length 0" + length_expectation},
        {array_of(26),
         "invalid length 26" + length_expectation + " at line 1 column " + std::to_string(array_of(26).size()),
         "invalid length 26" + length_expectation},
        // The ninth element (webUrl) has a default; the tenth does not.
        {array_of(8),
         "invalid length 9" + length_expectation + " at line 1 column " + std::to_string(array_of(8).size()),
         "invalid length 9" + length_expectation},
        {array_of(29, ",1"), "trailing characters at line 1 column " + std::to_string(array_of(29, ",1").size() - 1),
         "invalid length 30, expected fewer elements in array"},
        {array_of(29, ","), "trailing comma at line 1 column " + std::to_string(array_of(29, ",").size()),
         "unparsable: trailing comma at line 1 column " + std::to_string(array_of(29, ",").size())},
    };
    for (const BothReaders& c : cases) {
        // The expectations do not stop the loop, so the text is streamed to tell which row failed.
        EXPECT_EQ(text_outcome<CloneInstance>(c.text), c.from_text) << c.text;
        EXPECT_EQ(value_outcome<CloneInstance>(c.text), c.from_value) << c.text;
    }
}

// Compact layout, so the searches in the tests below can spell out members without any spaces.
std::string written(const CloneInstance& clone) {
    json::Writer writer(json::Layout::Compact);
    clone_instance_to_json(clone, writer);
    return writer.take();
}

TEST_F(CloneInstanceJson, IdsAreReadInEveryFormAndWrittenHyphenatedLowerCase) {
    for (const char* id : {"{5F0C2B9E-4D1A-4C3E-9B7A-0123456789AB}", "5f0c2b9e4d1a4c3e9b7a0123456789ab",
                           "urn:uuid:5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab", "5F0C2B9E-4d1a-4C3E-9b7a-0123456789aB"}) {
        // `id` is placed first and its standard value left out, which avoids a duplicate.
        const CloneInstance clone = read_both(object_with("\"id\":\"" + std::string(id) + "\"", {"id"}));
        // 44 characters are the 7 of `{"id":"`, the 36 of a hyphenated id and the closing quote.
        // This also pins `id` as the first member written.
        EXPECT_EQ(written(clone).substr(0, 44), R"({"id":"5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab")") << id;
    }
}

// The fraction is written in groups of three digits: .5 becomes .500, .123456 stays at six digits,
// and a whole second has none. The first row also has a space for the "T" and an offset:
// 07:08:09+02:00 is 05:08:09Z.
TEST_F(CloneInstanceJson, TimesAreConvertedToUtcAndWrittenWithTheShortestFraction) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-06 07:08:09+02:00", R"("createdAt":"2024-05-06T05:08:09Z")"},
        {"2024-05-06T07:08:09.5Z", R"("createdAt":"2024-05-06T07:08:09.500Z")"},
        {"2024-05-06T07:08:09.123456Z", R"("createdAt":"2024-05-06T07:08:09.123456Z")"},
    };
    for (const auto& [text, expected] : cases) {
        const CloneInstance clone =
            read_both(object_with("\"createdAt\":\"" + std::string(text) + "\"", {"createdAt"}));
        // The expected text includes the closing quote, so extra fraction digits or an offset
        // after the time would not match.
        EXPECT_NE(written(clone).find(expected), std::string::npos) << written(clone);
    }
}

TEST_F(CloneInstanceJson, NoneIsWrittenAsNullAndAnEmptyAddressStaysEmpty) {
    CloneInstance clone = required_only();
    const std::string none = written(clone);
    EXPECT_NE(none.find(R"("webUrl":null)"), std::string::npos);
    // The closing brace in the searched text pins `launchCount` as the last member.
    EXPECT_NE(none.find(R"("lastLaunchedAt":null,"launchCount":0})"), std::string::npos);
    EXPECT_EQ(read_both(none), clone);

    // An address that is present but empty differs from no address. It must be written as `""` and
    // not null, and must read back as an optional holding an empty string.
    clone.webUrl = "";
    const std::string empty = written(clone);
    EXPECT_NE(empty.find(R"("webUrl":"")"), std::string::npos);
    EXPECT_EQ(read_both(empty).webUrl, std::optional<std::string>(""));
}

}  // namespace
}  // namespace mirrovane
