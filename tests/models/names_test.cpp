/*
 * Checks the functions that turn a display name, an id, an address or the environment into
 * folders, file names, web addresses and slugs. Most tests run a table of inputs against exact
 * results, so each row fixes one rule and its message names the input that broke it. The name
 * rules build on each other: the cleaned display name feeds the file name, which is cut to leave
 * room for its suffix, and the profile folder shows the same cut. Only the data root test changes
 * environment variables, through `TempHome`, and its steps depend on their order.
 */
#include "core/models/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;

TEST(DataRoot, FollowsTheDataHomeThenTheHome) {
    testing::TempHome home;
    EXPECT_EQ(data_root(), home.data_root());
    EXPECT_EQ(default_profiles_root(), home.home() / "MirrovaneData");

    // A relative or missing data home is ignored in favour of the home's own.
    home.environment().set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(data_root(), home.home() / ".local" / "share" / "Mirrovane");
    // `nullopt` stands for a variable that is not set, a separate case from the relative text
    // tried just before.
    home.environment().set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(data_root(), home.home() / ".local" / "share" / "Mirrovane");

    // An absolute data home stands on its own, whatever HOME says.
    home.environment().set("XDG_DATA_HOME", (home.root() / "elsewhere").string());
    // `HOME` is spoiled only now because the checks above still derive their paths from it. A
    // relative `HOME` would show if it were consulted.
    home.environment().set("HOME", "not/absolute");
    EXPECT_EQ(data_root(), home.root() / "elsewhere" / "Mirrovane");
}

TEST(ProfileFolder, IsTheCleanNameAndTheFirstIdDigitsBelowTheRoot) {
    testing::TempHome home;
    const Uuid id = parse_uuid("3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b").value();
    EXPECT_EQ(profile_dir_for_clone(id, "Work Mail", "/profiles"), fs::path("/profiles/Work Mail-3f2a9c1e"));
    // An empty root adds nothing in front, so the result is a relative path.
    EXPECT_EQ(profile_dir_for_clone(id, "Work Mail", ""), fs::path("Work Mail-3f2a9c1e"));
    // Separators and dot names can never leave the root.
    for (const char* name : {"../../etc", "/", "..", "a/b\\c:d"}) {
        const fs::path folder = profile_dir_for_clone(id, name, "/profiles");
        // The parent being exactly the root proves that the name added a single component, with no
        // separator surviving from it.
        EXPECT_EQ(folder.parent_path(), fs::path("/profiles")) << name;
        EXPECT_NE(folder.filename(), "..") << name;
    }
    EXPECT_EQ(profile_dir_for_clone(id, "   ", "/p"), fs::path("/p/Cloned App-3f2a9c1e"));
}

// A display name of 72 scalars can need 288 bytes; a file name holds 255.
TEST(FileNames, AreCutAtAScalarBoundaryToFitWithTheirSuffix) {
    // 62 scalars of four bytes stay under the limit of 72 scalars, so only the byte limit can
    // shorten this name.
    std::string emoji;
    for (int index = 0; index < 62; ++index) emoji += "\xF0\x9F\x98\x80";  // 248 bytes
    // The single leading byte shifts the three-byte characters off multiples of three, so a cut
    // that merely rounded down to such a multiple would split one.
    std::string mixed = "a";
    for (int index = 0; index < 71; ++index) mixed += "\xE2\x82\xAC";  // 1 + 213 bytes
    const std::string ascii(72, 'x');
    struct Case {
        std::string name;
        std::string suffix;
        std::string expected_stem;
    };
    // The stem gets 255 bytes less the suffix, rounded down to whole scalars. "-3f2a9c1e" takes 9
    // and leaves 246, which holds 61 emoji (244 bytes). With ".desktop" added, 238 are left for
    // 59. ".lnk" leaves 251: all 248 emoji bytes and "wxy". The doubled mixed name is first cut to
    // 72 scalars (214 bytes), then to fit 213, which leaves "a" and 70 signs, 211 bytes.
    const std::vector<Case> cases{
        {emoji, "-3f2a9c1e", emoji.substr(0, std::size_t{61} * 4)},
        {emoji, ".desktop", emoji.substr(0, std::size_t{61} * 4)},
        {emoji, "-3f2a9c1e.desktop", emoji.substr(0, std::size_t{59} * 4)},
        {emoji + "wxyz", ".lnk", emoji + "wxy"},
        {mixed + mixed, std::string(42, 's'), mixed.substr(0, 1 + 70 * 3)},  // 72 scalars, then cut
        {ascii, "-3f2a9c1e.desktop", ascii},
        {"Work Mail", ".desktop", "Work Mail"},
        {"   ", ".desktop", "Cloned App"},
    };
    for (const Case& row : cases) {
        const std::string name = file_name_from_display_name(row.name, row.suffix);
        EXPECT_EQ(name, row.expected_stem + row.suffix) << row.name;
        EXPECT_LE(name.size(), 255u);
    }
    const Uuid id = parse_uuid("3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b").value();
    // The limit applies to the last path component alone, so "/p/" does not count towards the 255
    // bytes.
    EXPECT_EQ(profile_dir_for_clone(id, emoji, "/p"),
              fs::path("/p/" + emoji.substr(0, std::size_t{61} * 4) + "-3f2a9c1e"));
}

TEST(WebUrl, IsCompletedAndCheckedOrRefusedWithTheInputAsGiven) {
    struct Case {
        const char* input;
        const char* normalized;  // nullptr: refused
    };
    const Case cases[] = {
        {"example.com", "https://example.com"},
        {"  mail.example.com/inbox?x=1  ", "https://mail.example.com/inbox?x=1"},
        {"localhost:3000", "https://localhost:3000"},
        {"localhost", "https://localhost"},
        {"http://192.168.1.10:8080/app", "http://192.168.1.10:8080/app"},
        {"http://localhost", "http://localhost"},
        {"http://localhost/path", "http://localhost/path"},
        {"http://localhost:", "http://localhost:"},
        {"https://user:pw@Example.COM", "https://user:pw@Example.COM"},
        {"https://example.com?q=a://b", "https://example.com?q=a://b"},
        {"http://localhostx", nullptr},
        {"intranet", nullptr},
        {"http://[::1]:8080", nullptr},
        {"HTTPS://example.com", nullptr},
        {"ftp://example.com", nullptr},
        {"https://", nullptr},
        {"https:///path.html", nullptr},
        {"example.com/?next=https://other.org", nullptr},
        {"", nullptr},
        {"  ", nullptr},
        {"\t\u3000", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = normalize_web_url(c.input);
        if (c.normalized) {
            ASSERT_TRUE(url) << c.input;
            EXPECT_EQ(*url, c.normalized);
        } else {
            // `*url` is evaluated only when the assertion fails, which is when there is a value to
            // show.
            ASSERT_FALSE(url) << c.input << " gave " << *url;
            EXPECT_EQ(url.error().kind, CoreErrorKind::InvalidWebUrl);
            // The error carries the untrimmed input: for the row of two spaces it must hold both
            // spaces.
            EXPECT_EQ(url.error().text, c.input);
        }
    }
}

TEST(DisplayName, IsTrimmedCleanedJoinedAndCutAt72Scalars) {
    const std::string hundred(100, 'a');
    // 76 scalars, with the space as number 72. Trimming comes before the cut and is not repeated,
    // so the expected name ends in that space.
    std::string seventy_one_then_space(71, 'b');
    seventy_one_then_space += " tail";
    std::string accented;
    // Each character takes two bytes in UTF-8, so a limit that counted bytes would stop at 36 of
    // them instead of 72.
    for (int i = 0; i < 80; ++i) accented += "\u00E9";
    std::string seventy_two_accented;
    for (int i = 0; i < 72; ++i) seventy_two_accented += "\u00E9";

    struct Case {
        std::string input;
        std::string name;
    };
    // Each run of white space becomes one space, the no-break and em spaces included, while each
    // reserved character becomes its own hyphen. The last input gives its length, 8, because a
    // string built from the bare literal would end at the NUL.
    const Case cases[] = {
        {"  My  <App>  ", "My -App-"},
        {"a\"b*c/d:e<f>g?h\\i|j", "a-b-c-d-e-f-g-h-i-j"},
        {"   ", "Cloned App"},
        {"", "Cloned App"},
        {"Work\tMail", "Work Mail"},
        {"Work\u00A0\u2003Mail", "Work Mail"},
        {"Caf\u00E9 \U0001F600 \u4E2D\u6587", "Caf\u00E9 \U0001F600 \u4E2D\u6587"},
        {hundred, std::string(72, 'a')},
        {seventy_one_then_space, std::string(71, 'b') + " "},
        {accented, seventy_two_accented},
        // A NUL would cut the name short at a system call.
        {std::string("bad\0name", 8), "bad-name"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_display_name(c.input), c.name) << c.input;
}

TEST(Slug, FoldsTurkishLettersAndKeepsSingleHyphens) {
    struct Case {
        std::string input;
        std::string slug;
    };
    // Letters outside the folded set act as separators, and a run of separators gives one hyphen:
    // in "Café__Straße" the "é__" becomes a single "-" and "ß" another. Hyphens at either end are
    // dropped before the cut to 36 characters, which is why the last row can still end in one. A
    // name with nothing usable left becomes "clone".
    const Case cases[] = {
        {"\u00C7al\u0131\u015Fma \u011E\u00FCn\u00FC", "calisma-gunu"},
        {"\u0130stanbul \u00D6\u011Fle \u015Eeker \u00DCz\u00FCm", "istanbul-ogle-seker-uzum"},
        {"Work Mail (2)", "work-mail-2"},
        {"--Caf\u00E9__Stra\u00DFe--", "caf-stra-e"},
        {"!!!", "clone"},
        {"\u4E2D\u6587", "clone"},
        {"", "clone"},
        {std::string(40, 'x'), std::string(36, 'x')},
        // The cut may leave a hyphen at the end.
        {std::string(35, 'x') + " yz", std::string(35, 'x') + "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(slugify_name(c.input), c.slug) << c.input;
}

TEST(PathText, ReplacesBytesThatAreNoUtf8) {
    EXPECT_EQ(path_to_text(fs::path("/data/Caf\u00E9")), "/data/Caf\u00E9");
    // The byte 0xFF occurs in no UTF-8 text. It becomes one replacement character and the bytes
    // around it are kept.
    EXPECT_EQ(path_to_text(fs::path("/data/bad\xFFname")), "/data/bad\uFFFDname");
}

}  // namespace
}  // namespace mirrovane
