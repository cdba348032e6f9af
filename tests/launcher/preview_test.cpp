// The launch-command preview: shell quoting, credential redaction, masking of
// secret-looking variables, and a whole line for a clone that carries secrets.

#include "core/launcher/launch_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

// The tables below fill rows by position. Both fields are strings, so a swapped pair still
// compiles and shows up only as a failing comparison.
struct TextCase {
    std::string input;
    std::string expected;
};

// Plain words go out bare and the rest are wrapped in single quotes. A single quote cannot be
// escaped inside such quotes, so the quoting closes, adds \' and opens again: it's becomes
// 'it'\''s'. Blanks, line breaks, $, ;, * and non-ASCII bytes each force quotes.
TEST(ShellQuote, QuotesEverythingButPlainWords) {
    const std::vector<TextCase> cases{
        {"", "''"},
        {"MIRROVANE_ACTIVE", "MIRROVANE_ACTIVE"},
        {"1", "1"},
        {"--user-data-dir=/p/Work-1a2b/UserData", "--user-data-dir=/p/Work-1a2b/UserData"},
        {"C:\\tools\\app.exe", "C:\\tools\\app.exe"},
        {"http://proxy.example:8080", "http://proxy.example:8080"},
        {"C:\\Program Files\\App\\app.exe", "'C:\\Program Files\\App\\app.exe'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"na\xC3\xAFve", "'na\xC3\xAFve'"},
        {"$HOME", "'$HOME'"},
        {"a;rm -rf ~", "'a;rm -rf ~'"},
        {"***", "'***'"},
        {"line\nbreak", "'line\nbreak'"},
    };
    for (const TextCase& row : cases) EXPECT_EQ(shell_quote(row.input), row.expected) << row.input;
}

TEST(RedactProxyCredentials, HidesUserInformationAfterTheScheme) {
    const std::vector<TextCase> cases{
        {"proxy.example:8080", "proxy.example:8080"},
        {"http://proxy.example:8080", "http://proxy.example:8080"},
        {"user@proxy.example", "user@proxy.example"},
        {"http://alice:pw@proxy.example:8080", "http://***@proxy.example:8080"},
        {"--proxy-server=socks5://alice:pw@proxy.example:1080", "--proxy-server=socks5://***@proxy.example:1080"},
        // An "@" in the path part only: everything up to it goes.
        {"https://site.example/users/@me", "https://***@me"},
        // A password typed with an "@" in it must not show its tail.
        {"http://alice:p@ss@proxy.example:3128", "http://***@proxy.example:3128"},
        {"://@", "://***@"},
    };
    for (const TextCase& row : cases) EXPECT_EQ(redact_proxy_credentials(row.input), row.expected) << row.input;
}

// Splits at each blank and knows nothing of quotes, so a quoted path with a blank in it comes back
// as two words. Two blanks in a row give an empty word between them.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // The bound includes size() so that a line ending in a blank gives a last, empty word; substr
    // accepts a start equal to the size.
    while (start <= line.size()) {
        const std::size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return words;
}

// Compares whole words, so --flag is not found inside a longer argument, as a plain find on the
// line would do.
bool contains(const std::vector<std::string>& words, const std::string& word) {
    for (const std::string& each : words)
        if (each == word) return true;
    return false;
}

// The secrets are distinctive texts, so the test can search the finished line for them. The other
// values each bring out one rule of quoting, masking or order.
CloneInstance clone_with_secrets() {
    CloneInstance clone;
    clone.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
    clone.name = "Work";
    clone.kind = CloneKind::AppInstance;
    clone.sourceAppName = "Editor";
    clone.sourceAppPath = "/opt/My Editor/editor";
    clone.detectedEngine = DetectedEngine::Electron;
    clone.strategy = LaunchStrategy::ElectronProfile;
    clone.profileDirectoryPath = "/profiles/Work-1a2b3c4d";
    clone.isolateHomeAndKeyring = true;
    clone.proxy.isEnabled = true;
    // The user information sits in the host field. The proxy variables show it as ***@, while the
    // --proxy-server argument is expected to carry the bare host and port.
    clone.proxy.host = "alice:hunter2@proxy.example";
    clone.proxy.port = 3128;
    clone.proxy.bypassList = "";
    // The first argument needs quoting; the second must stay last, because the test takes the
    // line's final word to be --flag.
    clone.customArguments = {"it's", "--flag"};
    // OAUTH_URL and PASSPORT_DIR hold harmless values yet are expected masked, so the name decides
    // and not the value. LANG shows that other variables stay readable.
    clone.environmentVariables = {{"API_TOKEN", "tok-abc123"},
                                  {"OAUTH_URL", "https://id.example"},
                                  {"PASSPORT_DIR", "/srv/passports"},
                                  {"my var", "x"},
                                  {"LANG", "C.UTF-8"}};
    return clone;
}

TEST(PreviewLaunchCommand, ShowsTheLaunchWithoutItsSecrets) {
    testing::TempHome home;
    const std::string line = preview_launch_command(clone_with_secrets());

    // These searches run over the raw line, not the split words, so a secret buried inside a
    // longer argument is caught as well. The user name counts as a secret too.
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("tok-abc123"), std::string::npos) << line;
    EXPECT_EQ(line.find("alice"), std::string::npos) << line;

    const std::vector<std::string> words = words_of(line);
    EXPECT_EQ(words.front(), "MIRROVANE_ACTIVE=1");
    for (const std::string& expected : {
             std::string("GNOME_KEYRING_CONTROL='***'"),
             std::string("HTTP_PROXY='http://***@proxy.example:3128'"),
             std::string("all_proxy='http://***@proxy.example:3128'"),
             std::string("API_TOKEN='***'"),
             std::string("OAUTH_URL='***'"),
             std::string("PASSPORT_DIR='***'"),
             std::string("LANG=C.UTF-8"),
             std::string("'/opt/My"),  // the program, quoted (its blank splits this word list)
             std::string("--proxy-server=http://proxy.example:3128"),
             std::string("'it'\\''s'"),
             std::string("--flag"),
         })
        EXPECT_TRUE(contains(words, expected)) << expected << " in " << line;
    // A name that is no shell name is quoted too, so it cannot read as
    // another assignment.
    EXPECT_NE(line.find(" 'my var'=x "), std::string::npos) << line;
    // The blank on either side shows that the quoted path is one complete shell word.
    EXPECT_NE(line.find(" '/opt/My Editor/editor' "), std::string::npos) << line;
    // The variables come first, then the program, then the arguments.
    EXPECT_LT(line.find("LANG=C.UTF-8"), line.find("'/opt/My Editor/editor'"));
    // Comparing positions means something only because both texts were looked for above: a missing
    // one gives npos, the largest value, and could pass as "later".
    EXPECT_LT(line.find("'/opt/My Editor/editor'"), line.find("--flag"));
    EXPECT_EQ(words.back(), "--flag");
}

}  // namespace
}  // namespace mirrovane::launcher
