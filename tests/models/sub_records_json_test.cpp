// The small records inside a clone: defaults, both shapes, every refusal from
// text (with its place) and from a value, and their written form.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/sub_records_json.h"
#include "tests/helpers/temp_home.h"
#include "tests/models/json_outcomes.h"

namespace mirrovane {
namespace {

using testing::BothReaders;
using testing::text_outcome;
using testing::value_outcome;

// Each test runs in a temporary home of its own, so nothing it looks up depends on the account
// running it.
class SubRecordsJson : public ::testing::Test {
protected:
    testing::TempHome home;
};

// Reads directly from text. On a refusal it records the failure with the described error and
// returns a default T, so the calling test goes on to its other checks.
template <class T>
T read_text(std::string_view text) {
    json::Reader reader(text);
    auto read = json::read_from_text<T>(reader);
    EXPECT_TRUE(read) << text << ": " << (read ? "" : json_error_description(read.error()));
    return read ? *read : T{};
}

// The same for the second path, where the text is first parsed into a generic value. The text must
// therefore be valid JSON before the record is looked at.
template <class T>
T read_value(std::string_view text) {
    auto read = json::read_from_value<T>(json::parse_value(text).value());
    EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error());
    return read ? *read : T{};
}

// Compares each path with a stated record and not just with the other path, so an error shared by
// both readers would still show.
template <class T>
void expect_both_read(std::string_view text, const T& expected) {
    EXPECT_EQ(read_text<T>(text), expected) << text;
    EXPECT_EQ(read_value<T>(text), expected) << text;
}

// Each text is tried on both paths because their answers can rightly differ: in place, in what
// they do with repeated keys, and in which of two errors comes first.
template <class T>
void expect_outcomes(const std::vector<BothReaders>& cases) {
    for (const BothReaders& c : cases) {
        EXPECT_EQ(text_outcome<T>(c.text), c.from_text) << c.text;
        EXPECT_EQ(value_outcome<T>(c.text), c.from_value) << c.text;
    }
}

// Sets the two required members and leaves the other six at the defaults of the struct, which is
// what a reader must produce when they are absent.
IconStyleConfig style(std::string text, std::string color) {
    IconStyleConfig result;
    result.badgeText = std::move(text);
    result.badgeColorHex = std::move(color);
    return result;
}

TEST_F(SubRecordsJson, IconStyleFillsAbsentMembersWithDefaults) {
    expect_both_read(R"({"badgeText":"A","badgeColorHex":"#111111"})", style("A", "#111111"));
    expect_both_read(R"(["A","#2"])", style("A", "#2"));
    // A key that names no member, a misspelt one included, is skipped.
    expect_both_read(R"({"badgetext":"x","badgeText":"A","extra":{"deep":[1,{}]},"badgeColorHex":"#2"})",
                     style("A", "#2"));
    // Sets all eight members, so the array below proves that each position lands in its own
    // member.
    IconStyleConfig full = style("B", "#3");
    full.badgeStyle = BadgeStyle::RingOnly;
    full.showRing = true;
    full.customIconImagePath = "/pictures/a.png";
    full.labelTextColorHex = "#010101";
    full.labelOutlineColorHex = "#020202";
    full.labelPositionY = 1.0f;
    // A variant may be given as a plain string or, as here, as an object with the variant as its
    // key and null as content. The label height is the whole number 1, which is accepted for a
    // float member.
    expect_both_read(R"(["B","#3",{"ringOnly":null},true,"/pictures/a.png","#010101","#020202",1])", full);
    // Null is allowed for the image path because it is optional; the table below shows null
    // refused for badgeText, showRing and the label height.
    expect_both_read(R"({"badgeText":"A","badgeColorHex":"#2","customIconImagePath":null})", style("A", "#2"));
    // Reading puts no lower limit of zero on the label height: -3 comes back as it was written.
    // Empty colour strings are accepted as well.
    EXPECT_FLOAT_EQ(read_value<IconStyleConfig>(R"(["A","#2","none",false,null,"","",-3])").labelPositionY, -3.0f);
}

TEST_F(SubRecordsJson, IconStyleRefusals) {
    const std::string short_array = "invalid length 1, expected struct IconStyleConfig with 8 elements";
    const std::string expected_string = ", expected a string";
    // With several members missing, the first in declaration order is named, so {} reports
    // badgeText. A duplicate is placed just before the colon: on the second line of the two-line
    // row a space, the key in columns 2 to 12 and another space give column 13. The value path has
    // kept only "B" there and goes on to miss the colour. In the rows with a full array the eighth
    // element starts at column 35, so 1e39 ends at column 38 and a ninth element after 0.8 stands
    // at column 39.
    expect_outcomes<IconStyleConfig>({
        {R"({"badgeColorHex":"#1"})", "missing field `badgeText` at line 1 column 22", "missing field `badgeText`"},
        {R"({})", "missing field `badgeText` at line 1 column 2", "missing field `badgeText`"},
        {R"({"badgeText":"A"})", "missing field `badgeColorHex` at line 1 column 17", "missing field `badgeColorHex`"},
        {R"(["A"])", short_array + " at line 1 column 5", short_array},
        {R"([])", "invalid length 0, expected struct IconStyleConfig with 8 elements at line 1 column 2",
         "invalid length 0, expected struct IconStyleConfig with 8 elements"},
        {R"({"badgeText":null})", "invalid type: null" + expected_string + " at line 1 column 17",
         "invalid type: null" + expected_string},
        // A parsed value keeps the last of repeated keys, so only text sees them.
        {R"({"badgeText":"A","badgeColorHex":"#1","badgeText":"B"})", "duplicate field `badgeText` at line 1 column 49",
         "ok"},
        {"{\"badgeText\":\"A\",\n \"badgeText\" :\"B\"}", "duplicate field `badgeText` at line 2 column 13",
         "missing field `badgeColorHex`"},
        {R"("x")", "invalid type: string \"x\", expected struct IconStyleConfig at line 1 column 3",
         "invalid type: string \"x\", expected struct IconStyleConfig"},
        {"null", "invalid type: null, expected struct IconStyleConfig at line 1 column 4",
         "invalid type: null, expected struct IconStyleConfig"},
        {R"(["A","#2","ring"])",
         "unknown variant `ring`, expected one of `outlinedLabel`, `cornerPill`, "
         "`bottomBanner`, `topRightTag`, `ringOnly`, `none` at line 1 column 16",
         "unknown variant `ring`, expected one of `outlinedLabel`, `cornerPill`, `bottomBanner`, `topRightTag`, "
         "`ringOnly`, `none`"},
        {R"(["A","#2","none",null])", "invalid type: null, expected a boolean at line 1 column 21",
         "invalid type: null, expected a boolean"},
        {R"(["A","#2","none",false,7])", "invalid type: integer `7`" + expected_string + " at line 1 column 24",
         "invalid type: integer `7`" + expected_string},
        {R"(["A","#2","none",false,null,"","","0.8"])",
         "invalid type: string \"0.8\", expected f32 at line 1 column 39",
         "invalid type: string \"0.8\", expected f32"},
        {R"(["A","#2","none",false,null,"","",null])", "invalid type: null, expected f32 at line 1 column 38",
         "invalid type: null, expected f32"},
        // A label height beyond the float range could never be written back.
        {R"(["A","#2","none",false,null,"","",1e39])",
         "invalid value: floating point `1e39`, expected f32 at line 1 column 38",
         "invalid value: floating point `1e39`, expected f32"},
        {R"(["A","#2","none",false,null,"","",-4e38])",
         "invalid value: floating point `-4e38`, expected f32 at line 1 column 39",
         "invalid value: floating point `-4e38`, expected f32"},
        // The largest float is written 3.4028235e38, just above its exact
        // value; only a number that rounds beyond it is refused.
        {R"(["A","#2","none",false,null,"","",3.4028235e38])", "ok", "ok"},
        {R"(["A","#2","none",false,null,"","",-3.4028235e38])", "ok", "ok"},
        {R"(["A","#2","none",false,null,"","",3.4028236e38])",
         "invalid value: floating point `3.4028236e38`, expected f32 at line 1 column 46",
         "invalid value: floating point `3.4028236e38`, expected f32"},
        {R"(["A","#2","none",false,null,"","",0.8,1])", "trailing characters at line 1 column 39",
         "invalid length 9, expected fewer elements in array"},
    });
}

TEST_F(SubRecordsJson, ProxyDefaultsAndPortRange) {
    // No proxy member is required, so an empty object and an empty array both give the complete
    // default.
    expect_both_read("{}", default_proxy_config());
    expect_both_read("[]", default_proxy_config());
    CloneProxyConfig proxy;
    proxy.isEnabled = true;
    proxy.scheme = ProxyScheme::Socks5;
    proxy.host = "proxy.local";
    // The top of the accepted range; port 0 further down is the bottom, and both are read without
    // complaint.
    proxy.port = 65535;
    expect_both_read(R"({"port":65535,"host":"proxy.local","isEnabled":true,"scheme":"socks5"})", proxy);
    proxy.port = 0;
    // An empty bypass list given explicitly has to stay empty and must not be replaced by the
    // default list.
    proxy.bypassList = "";
    expect_both_read(R"([true,"socks5","proxy.local",0,""])", proxy);

    const std::string u16 = ", expected u16";
    // One past the top, 65536, and one below zero are invalid values, whereas anything written
    // with a point or an exponent is an invalid type even when it is whole. That is why 8e3 is
    // refused, and its message shows the number as 8000.0 and not as it was typed. A port in
    // quotes is not converted either.
    expect_outcomes<CloneProxyConfig>({
        {R"({"port":65536})", "invalid value: integer `65536`" + u16 + " at line 1 column 13",
         "invalid value: integer `65536`" + u16},
        {R"({"port":-1})", "invalid value: integer `-1`" + u16 + " at line 1 column 10",
         "invalid value: integer `-1`" + u16},
        {R"({"port":8080.0})", "invalid type: floating point `8080.0`" + u16 + " at line 1 column 14",
         "invalid type: floating point `8080.0`" + u16},
        {R"({"port":8e3})", "invalid type: floating point `8000.0`" + u16 + " at line 1 column 11",
         "invalid type: floating point `8000.0`" + u16},
        {R"({"port":"8080"})", "invalid type: string \"8080\"" + u16 + " at line 1 column 14",
         "invalid type: string \"8080\"" + u16},
        {R"({"port":null})", "invalid type: null" + u16 + " at line 1 column 12", "invalid type: null" + u16},
        {R"({"host":null})", "invalid type: null, expected a string at line 1 column 12",
         "invalid type: null, expected a string"},
        // Text is read in document order, a value in ascending key order.
        {R"({"scheme":"ftp","host":5})",
         "unknown variant `ftp`, expected one of `http`, `https`, `socks5` at line 1 column 15",
         "invalid type: integer `5`, expected a string"},
        {R"([false,"http","",1,"",2])", "trailing characters at line 1 column 23",
         "invalid length 6, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct CloneProxyConfig at line 1 column 1",
         "invalid type: integer `7`, expected struct CloneProxyConfig"},
    });
}

TEST_F(SubRecordsJson, EnvironmentEntriesAndTheirList) {
    expect_both_read(R"(["K","V"])", EnvVarEntry{"K", "V"});
    // The two entry shapes may be mixed in one list, keys may come in either order, and the
    // entries keep the order of the list.
    expect_both_read(R"([{"value":"2","key":"1"},["3","4"]])",
                     std::vector<EnvVarEntry>{EnvVarEntry{"1", "2"}, EnvVarEntry{"3", "4"}});
    expect_both_read("[]", std::vector<EnvVarEntry>{});

    // After two elements the text reader expects only the closing bracket, so a third string is
    // trailing characters whether or not a comma precedes it. The generic parser does not know how
    // many elements a record has, so without the comma it asks for a comma or a bracket. Messages
    // starting with "unparsable" carry a place on the value side too, since there the text itself
    // could not be parsed.
    expect_outcomes<EnvVarEntry>({
        {R"(["K","V","X"])", "trailing characters at line 1 column 10",
         "invalid length 3, expected fewer elements in array"},
        {R"(["K","V",])", "trailing comma at line 1 column 10", "unparsable: trailing comma at line 1 column 10"},
        {R"(["K","V" "X"])", "trailing characters at line 1 column 10",
         "unparsable: expected `,` or `]` at line 1 column 10"},
        {"{}", "missing field `key` at line 1 column 2", "missing field `key`"},
        {R"({"value":"v"})", "missing field `key` at line 1 column 13", "missing field `key`"},
        {R"(["K"])", "invalid length 1, expected struct EnvVarEntry with 2 elements at line 1 column 5",
         "invalid length 1, expected struct EnvVarEntry with 2 elements"},
    });
    // A map in place of the list is refused before anything is consumed, hence column 0, while
    // null is read first and reported at its last letter, column 4. Errors inside an entry keep
    // their place in the whole text: the 5 stands at column 12.
    expect_outcomes<std::vector<EnvVarEntry>>({
        {R"({"key":"a"})", "invalid type: map, expected a sequence at line 1 column 0",
         "invalid type: map, expected a sequence"},
        {"null", "invalid type: null, expected a sequence at line 1 column 4",
         "invalid type: null, expected a sequence"},
        {R"([{"key":"a"}])", "missing field `value` at line 1 column 12", "missing field `value`"},
        {R"([["a","b"],5])", "invalid type: integer `5`, expected struct EnvVarEntry at line 1 column 12",
         "invalid type: integer `5`, expected struct EnvVarEntry"},
        {R"([["a","b"])", "EOF while parsing a list at line 1 column 10",
         "unparsable: EOF while parsing a list at line 1 column 10"},
    });
}

TEST_F(SubRecordsJson, SymlinkShareKeepsTheUserFoldersSharedUnlessSaidOtherwise) {
    SymlinkShareOptions options;
    // Only shareSsh differs from the defaults, where the three user folders are shared and the
    // other four options are off.
    options.shareSsh = true;
    expect_both_read(R"({"shareSsh":true})", options);
    expect_both_read("[]", SymlinkShareOptions{});
    // shareSsh is still true from above, so the array's four elements match: desktop off,
    // documents, downloads and ssh on, and the remaining three left at their defaults.
    options.shareDesktop = false;
    expect_both_read("[false,true,true,true]", options);
    // Words such as "yes" are not turned into booleans. The repeated key is again visible only in
    // text, at column 34 where the second key ends.
    expect_outcomes<SymlinkShareOptions>({
        {R"({"shareDocker":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 20",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"shareDocker":false,"shareDocker":true})", "duplicate field `shareDocker` at line 1 column 34", "ok"},
    });
}

TEST_F(SubRecordsJson, WritesMembersInDeclarationOrderWithTheLabelHeightShortest) {
    IconStyleConfig style_record = default_icon_style();
    json::Writer compact(json::Layout::Compact);
    icon_style_config_to_json(style_record, compact);
    // The float nearest to 0.8 would print as 0.800000011920929 if widened to a double. The writer
    // must give the shortest digits that stand for the float, and null for the absent image path.
    EXPECT_EQ(compact.text(),
              R"({"badgeText":"2","badgeColorHex":"#3B82F6","badgeStyle":"outlinedLabel","showRing":false,)"
              R"("customIconImagePath":null,"labelTextColorHex":"#FFFFFF","labelOutlineColorHex":"#000000",)"
              R"("labelPositionY":0.8})");

    // Takes the height from a text that says 1, to follow a whole number from reading through to
    // writing.
    style_record.labelPositionY =
        read_text<IconStyleConfig>(R"(["2","#3B82F6","outlinedLabel",false,null,"","",1])").labelPositionY;
    json::Writer whole(json::Layout::Compact);
    icon_style_config_to_json(style_record, whole);
    // The closing brace in the searched text ties the match to the end of the record, so 1.0 must
    // be the complete number. A whole height keeps its decimal part when written.
    EXPECT_NE(whole.text().find(R"("labelPositionY":1.0})"), std::string::npos) << whole.text();

    // The largest float is the edge case for rounding: its shortest form lies slightly above the
    // exact value, so a reader that compared before rounding would refuse what the writer had just
    // produced.
    style_record.labelPositionY = std::numeric_limits<float>::max();
    json::Writer largest(json::Layout::Compact);
    icon_style_config_to_json(style_record, largest);
    EXPECT_EQ(read_text<IconStyleConfig>(largest.text()), style_record) << largest.text();

    json::Writer stored(json::Layout::Stored);
    // The stored layout puts each member on its own line, indented by two spaces, and ends without
    // a newline.
    clone_proxy_config_to_json(default_proxy_config(), stored);
    EXPECT_EQ(stored.text(),
              "{\n  \"isEnabled\": false,\n  \"scheme\": \"http\",\n  \"host\": \"\",\n  \"port\": 8080,\n"
              "  \"bypassList\": \"localhost,127.0.0.1,::1\"\n}");

    json::Writer entries(json::Layout::Compact);
    // The environment list is an array of entries, in order.
    json::write_value(entries, std::vector<EnvVarEntry>{EnvVarEntry{"A\"", "line\nbreak"}});
    // The quote in the key and the line break in the value are escaped, so the entry stays on one
    // line.
    EXPECT_EQ(entries.text(), R"([{"key":"A\"","value":"line\nbreak"}])");

    json::Writer share(json::Layout::Compact);
    symlink_share_options_to_json(SymlinkShareOptions{}, share);
    // Options that are off are written as false and not left out, in the order that the array form
    // is read in.
    EXPECT_EQ(share.text(), R"({"shareDesktop":true,"shareDocuments":true,"shareDownloads":true,"shareSsh":false,)"
                            R"("shareGitConfig":false,"shareDocker":false,"shareShellRc":false})");
}

}  // namespace
}  // namespace mirrovane
