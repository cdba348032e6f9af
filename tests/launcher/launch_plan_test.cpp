// Launch plans: the whole program, argument list and environment for each
// kind, engine and strategy, with appearance, proxy and custom entries.

#include "core/launcher/launch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using Environment = std::vector<EnvVarEntry>;
using Arguments = std::vector<std::string>;

// Builds CloneInstance records in memory, passes them to build_launch_plan and compares the
// program, arguments, environment and summary with literal expectations. The expected environments
// are put together by joined() from the blocks of identity(), virtual_home() and
// proxy_variables(), in the order the plan must give them, because vector equality is sensitive to
// order. The tests start from base_clone() and change the fields they are about. The fixture
// points the platform probe at a temporary machine folder, so which browsers count as installed
// depends on what a test creates there and not on the host.
constexpr const char* profile = "/profiles/Work-1a2b3c4d";
// This repeats the profile path as a literal. Plans derive the folder from profileDirectoryPath,
// so the two constants have to change together.
constexpr const char* user_data = "/profiles/Work-1a2b3c4d/UserData";

// Opens every expected environment in these tests. The id and name repeat what base_clone()
// stores, and the order counts: the trailing-slash test reads MIRROVANE_PROFILE by its index, 3.
Environment identity() {
    return {{"MIRROVANE_ACTIVE", "1"},
            {"MIRROVANE_ID", "1a2b3c4d-0000-4000-8000-000000000001"},
            {"MIRROVANE_NAME", "Work"},
            {"MIRROVANE_PROFILE", profile}};
}

// Paths are joined as plain text with forward slashes, and the Unix and Windows names are expected
// side by side, with no branch on the platform. The keyring flag follows isolateHomeAndKeyring: a
// home override or a web app without it still gets the whole home block.
Environment virtual_home(bool keyring) {
    const std::string home = std::string(profile) + "/Home";
    const std::string temp = std::string(profile) + "/Temp";
    Environment block{{"HOME", home},
                      {"XDG_CONFIG_HOME", home + "/.config"},
                      {"XDG_DATA_HOME", home + "/.local/share"},
                      {"XDG_STATE_HOME", home + "/.local/state"},
                      {"XDG_CACHE_HOME", home + "/.cache"},
                      {"USERPROFILE", home},
                      {"APPDATA", home + "/AppData/Roaming"},
                      {"LOCALAPPDATA", home + "/AppData/Local"},
                      {"TMPDIR", temp},
                      {"TEMP", temp},
                      {"TMP", temp}};
    // The keyring entry closes the block, after TMP, so blocks appended by joined(), such as the
    // appearance variable, come after it.
    if (keyring) block.push_back({"GNOME_KEYRING_CONTROL", ""});
    return block;
}

// Appends the parts in the order given and keeps duplicate names. The custom-entries test relies
// on that: it expects HOME twice, first from the virtual home and then from the user's entry.
Environment joined(std::initializer_list<Environment> parts) {
    Environment all;
    for (const Environment& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One address goes under six names, the three upper-case ones first. Programs differ in which
// spelling they read, so both are expected.
Environment proxy_variables(const std::string& address) {
    Environment block;
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
        block.push_back({name, address});
    return block;
}

// The baseline is chosen to add nothing of its own: a native engine and strategy without isolation
// give no arguments and the identity variables alone. Whatever else a test expects therefore comes
// from the fields it changes.
CloneInstance base_clone() {
    CloneInstance clone;
    // The plan writes the parsed id back as text, so this literal must stay equal to MIRROVANE_ID
    // in identity().
    clone.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
    clone.name = "Work";
    clone.kind = CloneKind::AppInstance;
    clone.sourceAppName = "Tool";
    clone.sourceAppPath = "/usr/bin/tool";
    clone.detectedEngine = DetectedEngine::NativeDesktop;
    clone.strategy = LaunchStrategy::NativeLaunch;
    clone.profileDirectoryPath = profile;
    // The profile-only rows depend on this being off. Turned on, even the native strategy gets the
    // whole virtual home, and the summary changes from "Profile Only" to "Isolated HOME+Keyring".
    clone.isolateHomeAndKeyring = false;
    return clone;
}

class LaunchPlanTest : public ::testing::Test {
protected:
    // The folder is created before it becomes the probe root, so lookups start from a machine that
    // exists and has nothing installed.
    void SetUp() override {
        probe_root_ = home_.root() / "machine";
        fs::create_directories(probe_root_);
        platform::testing::set_probe_root(probe_root_);
    }
    // The root is set through a free function and not held by the fixture, so it would outlast
    // this test and point later ones at an old folder if it were not reset.
    void TearDown() override { platform::testing::set_probe_root({}); }

    // Places an installed program under the probe root; returns its probed path.
    std::string install(const std::string& absolute) {
        // relative_path() drops the leading slash. Without it, operator/ would throw away the left
        // side, and "/usr/bin/x" would name a file of the real machine instead of one under
        // probe_root_.
        const fs::path path = probe_root_ / fs::path(absolute).relative_path();
        // No execute permission is set here; the tests need the path to be there, not to be
        // runnable.
        testing::write_file(path, "#!/bin/sh\n");
        return path.string();
    }

    testing::TempHome home_;
    fs::path probe_root_;
};

// One row of the strategy table. The change is applied to a fresh base_clone(), so rows do not
// affect one another and can be reordered or removed freely.
struct PlanCase {
    const char* what;
    // std::function gives the rows one common type, since each lambda in the table has a type of
    // its own.
    std::function<void(CloneInstance&)> change;
    std::string program;  // empty: the clone's own sourceAppPath
    Arguments arguments;
    Environment environment;
    std::string summary;
};

TEST_F(LaunchPlanTest, ApplicationClonesGetTheArgumentsAndEnvironmentOfTheirStrategy) {
    // The first operand is made a std::string because two character pointers cannot be added.
    const std::string user_data_argument = std::string("--user-data-dir=") + user_data;
    const std::vector<PlanCase> cases{
        {"native, profile only: identity variables alone",
         [](CloneInstance&) {},
         "",
         {},
         identity(),
         "Work (Native, Profile Only)"},
        {"native, isolated: the whole virtual home with the keyring variable",
         [](CloneInstance& c) { c.isolateHomeAndKeyring = true; },
         "",
         {},
         joined({identity(), virtual_home(true)}),
         "Work (Native, Isolated HOME+Keyring)"},
        {"home override without keyring isolation",
         [](CloneInstance& c) { c.strategy = LaunchStrategy::HomeOverride; },
         "",
         {},
         joined({identity(), virtual_home(false)}),
         "Work (HOME, Profile Only)"},
        {"Telegram on its own engine gets its working folder",
         [](CloneInstance& c) {
             // The working folder is expected for this combination of strategy, engine and name.
             // The two rows after it show that the Qt engine with another name, or the name with
             // the native engine, brings no such arguments; both of those stay on NativeLaunch.
             c.strategy = LaunchStrategy::HomeOverride;
             c.detectedEngine = DetectedEngine::QtOrTelegram;
             c.sourceAppName = "Telegram Desktop";
         },
         "",
         {"-many", "-workdir", user_data},
         joined({identity(), virtual_home(false)}),
         "Work (HOME, Profile Only)"},
        {"another Qt program does not",
         [](CloneInstance& c) {
             // The engine value covers more than one program, so the source name has to tell them
             // apart. "Viber" shares the engine and still gets no arguments.
             c.detectedEngine = DetectedEngine::QtOrTelegram;
             c.sourceAppName = "Viber";
         },
         "",
         {},
         identity(),
         "Work (Native, Profile Only)"},
        {"a program named Telegram on the native engine does not",
         [](CloneInstance& c) { c.sourceAppName = "TELEGRAM"; },
         "",
         {},
         identity(),
         "Work (Native, Profile Only)"},
        {"chromium profile with class, keyring isolation and dark appearance",
         [](CloneInstance& c) {
             // The strategy decides over the engine: an editor engine under ChromiumProfile gets
             // the two first-run switches, which the same engine under AutoDetect does not get in
             // the code editor test.
             c.strategy = LaunchStrategy::ChromiumProfile;
             c.detectedEngine = DetectedEngine::VscodeFamily;
             c.wmClassOrAumid = "WorkClass";
             // Isolation shows up in two places, as --use-mock-keychain among the arguments and as
             // the virtual home with its keyring entry in the environment.
             c.isolateHomeAndKeyring = true;
             // Dark mode is likewise expected twice, as --force-dark-mode and as GTK_THEME. The
             // variable comes after the virtual home.
             c.appearance = AppearanceMode::Dark;
         },
         "",
         {user_data_argument, "--no-first-run", "--no-default-browser-check", "--new-window", "--class=WorkClass",
          "--use-mock-keychain", "--force-dark-mode"},
         joined({identity(), virtual_home(true), {{"GTK_THEME", "Adwaita:dark"}}}),
         "Work (Chromium, Isolated HOME+Keyring)"},
        {"electron profile with class",
         [](CloneInstance& c) {
             c.strategy = LaunchStrategy::ElectronProfile;
             c.detectedEngine = DetectedEngine::Electron;
             // The class keeps its surrounding blanks, unlike custom arguments, which are trimmed.
             // The row also shows that this strategy adds neither the first-run switches nor
             // --new-window.
             c.wmClassOrAumid = " spaced ";
         },
         "",
         {user_data_argument, "--class= spaced "},
         identity(),
         "Work (Electron, Profile Only)"},
        {"gecko: its profile and its class in Gecko's form, appearance as a variable",
         [](CloneInstance& c) {
             // Gecko takes the class as separate words and under two switches, --class and --name.
             // Isolation and dark mode are both on here, yet they appear in the environment alone:
             // the Chromium switches for them must not reach this engine.
             c.strategy = LaunchStrategy::GeckoProfile;
             c.detectedEngine = DetectedEngine::Gecko;
             c.wmClassOrAumid = "mirrovane-work-0f1e2d3c";
             c.appearance = AppearanceMode::Dark;
             c.isolateHomeAndKeyring = true;
         },
         "",
         {"-no-remote", "-profile", user_data, "--class", "mirrovane-work-0f1e2d3c", "--name",
          "mirrovane-work-0f1e2d3c"},
         joined({identity(), virtual_home(true), {{"GTK_THEME", "Adwaita:dark"}}}),
         "Work (Gecko, Isolated HOME+Keyring)"},
        {"light appearance",
         [](CloneInstance& c) { c.appearance = AppearanceMode::Light; },
         "",
         {},
         joined({identity(), {{"GTK_THEME", "Adwaita:light"}}}),
         "Work (Native, Profile Only)"},
        {"a bare program name stays as stored",
         [](CloneInstance& c) { c.sourceAppPath = "tool"; },
         "tool",
         {},
         identity(),
         "Work (Native, Profile Only)"},
    };
    for (const PlanCase& row : cases) {
        SCOPED_TRACE(row.what);
        // A new clone for each row, because the change edits it in place.
        CloneInstance clone = base_clone();
        row.change(clone);
        const LaunchPlan plan = build_launch_plan(clone);
        // The fallback reads sourceAppPath after the change has run, so a row that edits the path
        // is compared with its edited value.
        EXPECT_EQ(plan.program, row.program.empty() ? clone.sourceAppPath : row.program);
        EXPECT_EQ(plan.arguments, row.arguments);
        EXPECT_EQ(plan.environment, row.environment);
        EXPECT_EQ(plan.summary, row.summary);
        // The working directory is the profile's Home folder in every row, also in those where the
        // HOME variable itself is not overridden.
        EXPECT_EQ(plan.workingDirectory, std::optional<std::string>(std::string(profile) + "/Home"));
    }
}

// Builds plans from one unchanged clone while the pretend machine gains browsers. The expected
// arguments are of the Chromium kind although the strategy is GeckoProfile, which shows that the
// clone's kind is looked at before its strategy.
TEST_F(LaunchPlanTest, WebAppsRunInTheFirstInstalledBrowserWithTheVirtualHome) {
    CloneInstance clone = base_clone();
    clone.kind = CloneKind::WebApp;
    clone.strategy = LaunchStrategy::GeckoProfile;  // plays no part but the summary label
    clone.webUrl = "https://mail.example.org/inbox";
    clone.wmClassOrAumid = "MailClass";
    clone.appearance = AppearanceMode::Dark;

    LaunchPlan plan = build_launch_plan(clone);
    // The fallback comes without the probe root in front, whereas a browser that was found is
    // given by its path below that root.
    EXPECT_EQ(plan.program, "/usr/bin/chromium") << "no candidate installed: the fixed fallback";
    EXPECT_EQ(plan.arguments,
              (Arguments{"--app=https://mail.example.org/inbox", std::string("--user-data-dir=") + user_data,
                         "--no-first-run", "--no-default-browser-check", "--new-window", "--class=MailClass",
                         "--force-dark-mode"}));
    // A web app gets the virtual home even though isolation is off; the keyring entry still
    // depends on the flag.
    EXPECT_EQ(plan.environment, joined({identity(), virtual_home(false), {{"GTK_THEME", "Adwaita:dark"}}}));
    EXPECT_EQ(plan.summary, "Work (Gecko, Profile Only)");

    // Candidates in order: the packaged browsers before Linux's own Chromium;
    // a folder of the candidate's name counts as installed.
    const std::string chromium = install("/usr/bin/chromium-browser");
    // The same clone gives another program as soon as a file appears, so the lookup has to run
    // again for each build. A result cached from the first call would fail here.
    EXPECT_EQ(build_launch_plan(clone).program, chromium);
    // Browsers are added from the later candidates to the earlier ones, so each step shows the new
    // one winning over those already present. Adding them the other way round would prove nothing
    // about the order.
    fs::create_directories(probe_root_ / "opt/vivaldi/vivaldi");
    EXPECT_EQ(build_launch_plan(clone).program, (probe_root_ / "opt/vivaldi/vivaldi").string());
    const std::string chrome = install("/opt/google/chrome/chrome");
    EXPECT_EQ(build_launch_plan(clone).program, chrome);
    const std::string edge = install("/opt/microsoft/msedge/msedge");
    EXPECT_EQ(find_web_app_browser(), edge);
}

TEST_F(LaunchPlanTest, WebAppAddressIsTheStoredTextOrThePlaceholder) {
    CloneInstance clone = base_clone();
    clone.kind = CloneKind::WebApp;
    // With no address stored, the plan falls back on placeholder_web_address. A stored text is put
    // behind --app= as it is.
    clone.webUrl = std::nullopt;
    EXPECT_EQ(build_launch_plan(clone).arguments.front(), std::string("--app=") + placeholder_web_address);
    clone.webUrl = "";
    EXPECT_EQ(build_launch_plan(clone).arguments.front(), "--app=");
}

TEST_F(LaunchPlanTest, CodeEditorsShareTheExtensionFolderOfTheirFamily) {
    const fs::path home = home_.home();
    fs::create_directories(home / ".cursor/extensions");
    fs::create_directories(home / ".vscode-oss/extensions");
    fs::create_directories(home / ".vscode/extensions");
    fs::create_directories(home / ".windsurf");
    // The path exists but is a file. A mere existence check would accept it, so the Windsurf row
    // passes only if the plan asks for a directory.
    testing::write_file(home / ".windsurf/extensions", "a file, not a folder");

    struct EditorCase {
        const char* name;
        bool share;
        std::string expected;  // empty: no extensions argument
    };
    // Names are matched by what they contain, and the order of the checks matters: "Windsurf
    // Cursor Edition" holds two family names and must get the Cursor folder. "VSCodium" must reach
    // .vscode-oss and not .vscode, though both folders exist.
    const std::vector<EditorCase> cases{
        {"Cursor", true, (home / ".cursor/extensions").string()},
        {"Windsurf Cursor Edition", true, (home / ".cursor/extensions").string()},
        {"VSCodium", true, (home / ".vscode-oss/extensions").string()},
        {"Visual Studio Code", true, (home / ".vscode/extensions").string()},
        {"Windsurf", true, ""},
        {"Antigravity", true, ""},
        {"Cursor", false, ""},
    };
    for (const EditorCase& row : cases) {
        SCOPED_TRACE(std::string(row.name) + (row.share ? " shared" : " not shared"));
        CloneInstance clone = base_clone();
        // AutoDetect leaves the choice to the engine, which gives --new-window without the
        // first-run switches of ChromiumProfile.
        clone.strategy = LaunchStrategy::AutoDetect;
        clone.detectedEngine = DetectedEngine::VscodeFamily;
        clone.sourceAppName = row.name;
        clone.shareVscodeExtensions = row.share;
        clone.isolateHomeAndKeyring = true;
        Arguments expected{std::string("--user-data-dir=") + user_data, "--new-window"};
        // The extensions argument belongs between --new-window and --use-mock-keychain, so the
        // expected list is built in that order.
        if (!row.expected.empty()) expected.push_back("--extensions-dir=" + row.expected);
        expected.push_back("--use-mock-keychain");
        EXPECT_EQ(build_launch_plan(clone).arguments, expected);
    }

    // Without any home there is nothing to share.
    home_.environment().set("HOME", std::nullopt);
    CloneInstance clone = base_clone();
    clone.strategy = LaunchStrategy::AutoDetect;
    clone.detectedEngine = DetectedEngine::VscodeFamily;
    clone.sourceAppName = "Visual Studio Code";
    const LaunchPlan plan = build_launch_plan(clone);
    // Compares the prefix alone, so the argument is caught whatever folder it might name.
    for (const std::string& argument : plan.arguments) EXPECT_FALSE(argument.starts_with("--extensions-dir="));
}

TEST_F(LaunchPlanTest, ProxyInForceAddsVariablesAndArgumentsOnlyWhereTheEngineTakesThem) {
    // Makes clones with an enabled SOCKS proxy. The host and bypass texts are stored as given, so
    // any trimming seen below is done by the plan.
    auto with_proxy = [](CloneKind kind, LaunchStrategy strategy, std::string host, std::uint16_t port,
                         std::string bypass) {
        CloneInstance clone = base_clone();
        clone.kind = kind;
        clone.strategy = strategy;
        clone.proxy.isEnabled = true;
        clone.proxy.scheme = ProxyScheme::Socks5;
        clone.proxy.host = std::move(host);
        clone.proxy.port = port;
        clone.proxy.bypassList = std::move(bypass);
        return clone;
    };
    const std::string address = "socks5://10.0.0.2:3128";

    // The host is wrapped in a blank, a tab and U+3000, the ideographic space, so trimming has to
    // know Unicode white space and not just ASCII. The bypass list is blanks alone and must count
    // as none, which leaves --proxy-server as the last argument.
    const LaunchPlan web =
        build_launch_plan(with_proxy(CloneKind::WebApp, LaunchStrategy::AutoDetect, " \t10.0.0.2\u3000", 3128, "  "));
    EXPECT_EQ(web.arguments.back(), "--proxy-server=" + address);
    EXPECT_EQ(web.environment, joined({identity(), virtual_home(false), proxy_variables(address)}));

    const LaunchPlan chromium = build_launch_plan(
        with_proxy(CloneKind::AppInstance, LaunchStrategy::ChromiumProfile, "10.0.0.2", 3128, " localhost,.internal "));
    // Looks at the last two arguments only; the bypass list has lost its outer blanks and follows
    // the server.
    EXPECT_EQ(Arguments(chromium.arguments.end() - 2, chromium.arguments.end()),
              (Arguments{"--proxy-server=" + address, "--proxy-bypass-list=localhost,.internal"}));
    EXPECT_EQ(chromium.environment,
              joined({identity(),
                      proxy_variables(address),
                      {{"NO_PROXY", "localhost,.internal"}, {"no_proxy", "localhost,.internal"}}}));

    // A native engine under AutoDetect gets the data folder argument and the proxy variables, but
    // no --proxy-server, which such a program may not understand.
    const LaunchPlan automatic =
        build_launch_plan(with_proxy(CloneKind::AppInstance, LaunchStrategy::AutoDetect, "10.0.0.2", 3128, ""));
    EXPECT_EQ(automatic.arguments, Arguments{std::string("--user-data-dir=") + user_data});
    EXPECT_EQ(automatic.environment, joined({identity(), proxy_variables(address)}));

    // An enabled proxy without a usable endpoint counts as absent: the first clone has port 0, the
    // second a host of blanks.
    for (const CloneInstance& inactive : {with_proxy(CloneKind::WebApp, LaunchStrategy::AutoDetect, "10.0.0.2", 0, ""),
                                          with_proxy(CloneKind::WebApp, LaunchStrategy::AutoDetect, "   ", 3128, "")}) {
        const LaunchPlan plan = build_launch_plan(inactive);
        EXPECT_EQ(plan.environment, joined({identity(), virtual_home(false)}));
        // The five are --app, --user-data-dir, --no-first-run, --no-default-browser-check and
        // --new-window; a proxy argument would make it six.
        EXPECT_EQ(plan.arguments.size(), 5u);
    }
    CloneInstance disabled = with_proxy(CloneKind::WebApp, LaunchStrategy::AutoDetect, "10.0.0.2", 3128, "");
    // Host and port stay usable here, so the switch alone must turn the proxy off.
    disabled.proxy.isEnabled = false;
    EXPECT_EQ(build_launch_plan(disabled).environment, joined({identity(), virtual_home(false)}));
}

TEST_F(LaunchPlanTest, ProxyCredentialsStayOffTheCommandLine) {
    CloneInstance clone = base_clone();
    clone.strategy = LaunchStrategy::ElectronProfile;
    clone.proxy.isEnabled = true;
    clone.proxy.scheme = ProxyScheme::Http;
    // The password itself contains an @, so the user part has to be cut at the last one. Cutting
    // at the first would leave the tail of the password in front of the host name.
    clone.proxy.host = "person:s3cr@t@proxy.local";
    clone.proxy.port = 8080;
    clone.proxy.bypassList = "";
    const LaunchPlan plan = build_launch_plan(clone);
    EXPECT_EQ(plan.arguments.back(), "--proxy-server=http://proxy.local:8080");
    for (const std::string& argument : plan.arguments) EXPECT_EQ(argument.find("s3cr"), std::string::npos);
    // The variables carry the host text as typed, credentials included and without
    // percent-encoding.
    EXPECT_EQ(plan.environment, joined({identity(), proxy_variables("http://person:s3cr@t@proxy.local:8080")}));
}

TEST_F(LaunchPlanTest, CustomEntriesComeLastTrimmedAndWin) {
    CloneInstance clone = base_clone();
    clone.strategy = LaunchStrategy::GeckoProfile;
    // Entries are trimmed at both ends and blank ones are dropped. The space inside "--x=a b"
    // stays, and the entry remains one argument, since no shell splits it.
    clone.customArguments = {"  --safe-mode\t", "   ", "", "--x=a b"};
    // Names are trimmed but values are not: " /elsewhere " keeps its blanks. An entry whose name
    // is blank is dropped together with its value.
    clone.environmentVariables = {{"  HOME ", " /elsewhere "}, {"   ", "dropped"}, {"EMPTY", ""}};
    clone.isolateHomeAndKeyring = true;
    const LaunchPlan plan = build_launch_plan(clone);
    EXPECT_EQ(plan.arguments, (Arguments{"-no-remote", "-profile", user_data, "--safe-mode", "--x=a b"}));
    // The earlier HOME is not taken out of the plan. The user's entry wins by standing later, so
    // whoever applies the list must do so in order.
    EXPECT_EQ(plan.environment, joined({identity(), virtual_home(true), {{"HOME", " /elsewhere "}, {"EMPTY", ""}}}));
}

TEST_F(LaunchPlanTest, FolderNamesJoinOntoTheStoredProfileText) {
    CloneInstance clone = base_clone();
    // The stored path already ends in a slash, so joining "UserData" must not add a second one.
    clone.profileDirectoryPath = "/profiles/Trailing/";
    clone.strategy = LaunchStrategy::GeckoProfile;
    const LaunchPlan plan = build_launch_plan(clone);
    EXPECT_EQ(plan.arguments.back(), "/profiles/Trailing/UserData");
    EXPECT_EQ(plan.workingDirectory, std::optional<std::string>("/profiles/Trailing/Home"));
    EXPECT_EQ(plan.environment[3].value, "/profiles/Trailing/") << "MIRROVANE_PROFILE exactly as stored";
    EXPECT_EQ(build_launch_plan(clone), plan) << "two builds of one record give equal plans";
}

}  // namespace
}  // namespace mirrovane::launcher
