// Creating clones end to end on a temporary home: the derived names, what the
// clone starts, its folders, icons and shortcuts, the stored record, and
// failures that leave the list as it was.

#include "core/storage/create_clone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/launcher/profile_folders.h"
#include "core/models/names.h"
#include "core/storage/clone_store.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Runs create_clone against a temporary home and compares the returned clone, the files left on
// disk and the list loaded back from the store. Tests fill a CloneCreateSpec, mostly through
// desktop_request, and hand it to created, which turns an error into a test failure; the test of
// failed creations calls create_clone directly because it needs the error itself. The shared state
// is the TempHome member: the expected paths are built from it, and clones made within one test
// add up in its list.
class CreateCloneTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(desktop()); }

    fs::path root() const { return home.data_root(); }
    fs::path desktop() const { return home.home() / "Desktop"; }
    fs::path menu() const { return home.data_home() / "applications" / "Mirrovane"; }
    // Writes the stub script on each call, so asking twice for the same relative name gives the
    // same path and content. The first test relies on this when it calls program again inside an
    // expectation.
    fs::path program(const std::string& relative) const {
        const fs::path path = home.root() / "programs" / relative;
        write_file(path, "#!/bin/sh\n");
        return path;
    }

    CloneCreateSpec desktop_request(std::string name, const fs::path& program_path) const {
        CloneCreateSpec request;
        request.kind = CloneKind::AppInstance;
        request.name = std::move(name);
        request.sourceAppPath = program_path.string();
        return request;
    }

    // A failed creation is recorded without stopping the test, and a default clone comes back, so
    // later expectations may fail as a consequence; the first reported message is the one to read.
    // ASSERT macros cannot be used here because they need a function returning void.
    CloneInstance created(CloneCreateSpec request) {
        Result<CloneInstance> clone = create_clone(root(), std::move(request));
        if (!clone) {
            ADD_FAILURE() << core_error_message(clone.error());
            return {};
        }
        return *clone;
    }

    // Reads the list through the store again, so comparisons cover the saved record and not just
    // the object that create_clone returned.
    std::vector<CloneInstance> stored() const { return load_clones(root()).value(); }

    testing::TempHome home;
};

TEST_F(CreateCloneTest, ADesktopProgramCloneIsMadeAndStoredWithItsDerivedNames) {
    // The outer blanks are trimmed and the colon becomes a dash, giving "My-App". That cleaned
    // name feeds the shortcut and profile folder names and, in lower case, the window class and
    // source ID.
    CloneCreateSpec request = desktop_request("  My:App  ", "  " + program("Foo/foo.sh").string() + "\t");
    request.notes = "work account";
    request.customArguments = {"--flag"};
    request.environmentVariables = {{"LANG", "C"}};
    request.eraseDataOnExit = true;
    request.iconStyle.badgeText = "W";
    // An address on a desktop program clone is dropped, as the nullopt expectation below shows.
    request.webUrl = "https://ignored.example.org";
    // Taken before the call so that createdAt can be checked against a lower bound; an equal time
    // passes too.
    const Timestamp before = now_utc();
    const CloneInstance clone = created(request);

    const std::string id = uuid_to_string(clone.id);
    // In the 8-4-4-4-12 text form the third group starts at index 8 + 1 + 4 + 1 = 14, and its
    // first digit is the version.
    EXPECT_EQ(id[14], '4') << "version 4";
    EXPECT_EQ(clone.name, "My-App");
    // The tail is the first group of the UUID, eight digits. It keeps clones of the same name
    // apart and is the same tail that the profile folder gets.
    EXPECT_EQ(clone.wmClassOrAumid, "mirrovane-my-app-" + id.substr(0, 8));
    // No source name was requested, so it comes from the program's file name without its
    // extension: foo.sh gives "foo". The source ID on the next line comes from the clone's name
    // instead.
    EXPECT_EQ(clone.sourceAppName, "foo");
    EXPECT_EQ(clone.sourceAppId, "my-app");
    EXPECT_EQ(clone.sourceAppPath, program("Foo/foo.sh").string()) << "stored trimmed";
    EXPECT_EQ(clone.detectedEngine, DetectedEngine::NativeDesktop);
    EXPECT_EQ(clone.strategy, LaunchStrategy::HomeOverride) << "the classifier's recommendation";
    EXPECT_EQ(clone.webUrl, std::nullopt);
    EXPECT_EQ(clone.profileDirectoryPath, (home.home() / "MirrovaneData" / ("My-App-" + id.substr(0, 8))).string());
    // Icon files are named by the full ID and not by the clone's name, so equal names cannot
    // overwrite each other's icons.
    EXPECT_EQ(clone.iconPngPath, (root() / "Icons" / (id + ".png")).string());
    EXPECT_EQ(clone.iconIcoPath, (root() / "Icons" / (id + ".ico")).string());
    EXPECT_EQ(clone.shortcutPath, (menu() / "My-App.desktop").string());
    EXPECT_EQ(clone.notes, "work account");
    EXPECT_EQ(clone.customArguments, std::vector<std::string>{"--flag"});
    EXPECT_EQ(clone.environmentVariables, (std::vector<EnvVarEntry>{{"LANG", "C"}}));
    EXPECT_TRUE(clone.eraseDataOnExit);
    EXPECT_EQ(clone.iconStyle.badgeText, "W");
    EXPECT_FALSE(clone.isFavorite);
    EXPECT_EQ(clone.launchCount, 0u);
    EXPECT_EQ(clone.lastLaunchedAt, std::nullopt);
    EXPECT_GE(clone.createdAt, before);

    EXPECT_GT(fs::file_size(clone.iconPngPath), 0u);
    EXPECT_GT(fs::file_size(clone.iconIcoPath), 0u);
    // The folder list is taken from the launcher's own function, so this check follows when that
    // list changes.
    for (const fs::path& folder : launcher::profile_folder_set(clone.profileDirectoryPath))
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_NE(read_file(clone.shortcutPath).find("Name=My-App"), std::string::npos);
    EXPECT_TRUE(fs::exists(desktop() / "My-App.desktop"));
    // The one-element list shows that creation stored the clone once and that the record read back
    // equals the returned one.
    EXPECT_EQ(stored(), std::vector<CloneInstance>{clone});
}

TEST_F(CreateCloneTest, AWebAppCloneOpensItsAddressInAChromiumProfile) {
    CloneCreateSpec request;
    request.kind = CloneKind::WebApp;
    request.name = "Mail";
    request.webUrl = "  mail.example.org/inbox ";
    // This program and the strategy below it would suit other kinds of clone. Both must be ignored
    // for a web app: the path is stored empty, the engine is Chromium and the strategy is
    // ChromiumProfile.
    request.sourceAppPath = program("firefox/firefox").string();
    request.strategy = LaunchStrategy::ElectronProfile;
    // Turns off the desktop copy only; the program menu entry in shortcutPath is still expected.
    request.createDesktopShortcut = false;
    const CloneInstance mail = created(request);

    EXPECT_EQ(mail.kind, CloneKind::WebApp);
    EXPECT_EQ(mail.webUrl, "https://mail.example.org/inbox");
    EXPECT_EQ(mail.sourceAppName, "Isolated Web App");
    // Built from "web." and the clone's name in lower case, so "Mail" gives "web.mail".
    EXPECT_EQ(mail.sourceAppId, "web.mail");
    EXPECT_EQ(mail.sourceAppPath, "");
    EXPECT_EQ(mail.detectedEngine, DetectedEngine::Chromium);
    EXPECT_EQ(mail.strategy, LaunchStrategy::ChromiumProfile);
    EXPECT_TRUE(fs::exists(mail.shortcutPath));
    EXPECT_TRUE(fs::exists(mail.iconPngPath));
    EXPECT_FALSE(fs::exists(desktop() / "Mail.desktop")) << "no desktop shortcut was asked for";

    // An unset source name gave "Isolated Web App" above, while a name set to empty is kept.
    // Everything else in the request is reused, so this is a second clone called Mail, and the
    // stored list must hold both in creation order.
    request.sourceAppName = "";
    const CloneInstance unnamed = created(request);
    EXPECT_EQ(unnamed.sourceAppName, "") << "an empty source name stays empty";
    EXPECT_EQ(stored(), (std::vector<CloneInstance>{mail, unnamed}));
}

TEST_F(CreateCloneTest, TheEngineComesFromTheSourceProgramAndAnExplicitStrategyStays) {
    struct Case {
        const char* what;
        std::string name;
        // nullopt means the name is derived from the path; an empty string counts as a given name
        // and is stored empty.
        std::optional<std::string> source_name;
        std::string program;  // below the programs folder; empty for a path given as is
        // Used only when program is empty. Nothing is written there, which lets a row pass "/" or
        // a path that does not exist.
        std::string path;
        LaunchStrategy strategy;
        DetectedEngine engine;
        LaunchStrategy stored_strategy;
        std::string stored_source_name;
        std::string stored_source_id;
    };
    // Names and engines are derived separately. In the "Brave Work" row the path ff/run.sh gives
    // no hint, so the source name Firefox leads to Gecko and the clone's own name does not count.
    // For derived names, tool.tar.gz loses only .gz, .hidden has no extension to lose, and "/" has
    // no file name, so "App" stands in.
    const std::vector<Case> cases{
        {"a Firefox clone named after Chromium keeps its Gecko engine", "Chromium Tests", std::nullopt,
         "firefox/firefox", "", LaunchStrategy::AutoDetect, DetectedEngine::Gecko, LaunchStrategy::GeckoProfile,
         "firefox", "chromium-tests"},
        {"a Firefox clone whose source name is Firefox", "Brave Work", "Firefox", "ff/run.sh", "",
         LaunchStrategy::AutoDetect, DetectedEngine::Gecko, LaunchStrategy::GeckoProfile, "Firefox", "brave-work"},
        {"auto-detect takes the recommendation", "Browser", std::nullopt, "chromium/chromium", "",
         LaunchStrategy::AutoDetect, DetectedEngine::Chromium, LaunchStrategy::ChromiumProfile, "chromium", "browser"},
        {"an explicit strategy stays", "Browser", std::nullopt, "chromium/chromium", "", LaunchStrategy::NativeLaunch,
         DetectedEngine::Chromium, LaunchStrategy::NativeLaunch, "chromium", "browser"},
        {"an empty source name stays empty", "Tool", "", "tools/tool.bin", "", LaunchStrategy::AutoDetect,
         DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, "", "tool"},
        {"a leading dot is part of the name", "Dot", std::nullopt, "tools/.hidden", "", LaunchStrategy::AutoDetect,
         DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, ".hidden", "dot"},
        {"only the last extension goes", "Archive", std::nullopt, "tools/tool.tar.gz", "", LaunchStrategy::AutoDetect,
         DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, "tool.tar", "archive"},
        {"a path without a name of its own", "Root", std::nullopt, "", "/", LaunchStrategy::AutoDetect,
         DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, "App", "root"},
        {"a program that does not exist", "Ghost", std::nullopt, "", "/nowhere/ghost", LaunchStrategy::AutoDetect,
         DetectedEngine::NativeDesktop, LaunchStrategy::HomeOverride, "ghost", "ghost"},
    };
    // The rows share one home and its growing list. Two of them are called Browser and use the
    // same program, and both must succeed, so a repeated name is not an error.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CloneCreateSpec request =
            desktop_request(row.name, row.program.empty() ? fs::path(row.path) : program(row.program));
        request.sourceAppName = row.source_name;
        request.strategy = row.strategy;
        const CloneInstance clone = created(request);
        EXPECT_EQ(clone.detectedEngine, row.engine);
        EXPECT_EQ(clone.strategy, row.stored_strategy);
        EXPECT_EQ(clone.sourceAppName, row.stored_source_name);
        EXPECT_EQ(clone.sourceAppId, row.stored_source_id);
    }
}

TEST_F(CreateCloneTest, ProfileFolderIsTheTrimmedCustomOneOrAFreshDefaultOne) {
    CloneCreateSpec request = desktop_request("Work", program("tool"));
    // A custom folder made only of blanks is treated as not given, so the default folder is used.
    request.customProfileDirectory = "  \t ";
    const CloneInstance first = created(request);
    // The request is identical to the first, so the new ID alone must keep the profile folder,
    // icons and window class apart.
    const CloneInstance second = created(request);
    const std::string first_id = uuid_to_string(first.id);
    EXPECT_EQ(first.profileDirectoryPath, (home.home() / "MirrovaneData" / ("Work-" + first_id.substr(0, 8))).string());
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.profileDirectoryPath, second.profileDirectoryPath);
    EXPECT_NE(first.iconPngPath, second.iconPngPath);
    EXPECT_NE(first.wmClassOrAumid, second.wmClassOrAumid);

    // The settings' profiles root decides the default folder.
    write_file(root() / "settings.json",
               R"({"defaultProfilesRoot":")" + (home.root() / "elsewhere").string() + R"("})");
    // The settings file was written after the first two clones, so this shows that the root is
    // looked up at creation. Only the parent folder is compared because the last part contains a
    // new ID.
    const CloneInstance moved = created(desktop_request("Work", program("tool")));
    EXPECT_EQ(fs::path(moved.profileDirectoryPath).parent_path(), home.root() / "elsewhere");

    // The settings file above is still in place, so the custom folder must win over its root. The
    // outer blanks go, the one inside the name stays, and no ID is appended.
    request.customProfileDirectory = "  " + (home.root() / "custom profile").string() + " ";
    const CloneInstance custom = created(request);
    EXPECT_EQ(custom.profileDirectoryPath, (home.root() / "custom profile").string());
    EXPECT_TRUE(fs::is_directory(home.root() / "custom profile/UserData"));
}

TEST_F(CreateCloneTest, AFailedCreationLeavesTheListAsItWas) {
    // Puts one clone in the store so that clones.json exists and has content to compare with after
    // each failure.
    created(desktop_request("Existing", program("tool")));
    // Kept as raw text, so a rewrite that changed only the formatting would also be noticed.
    const std::string before = read_file(root() / "clones.json");

    CloneCreateSpec web;
    web.kind = CloneKind::WebApp;
    web.name = "Web";
    struct Case {
        const char* what;
        CloneCreateSpec request;
        CoreErrorKind kind;
        std::string message;
    };
    // The blank path is trimmed before it enters the message, so that text ends right after the
    // colon and space.
    std::vector<Case> cases{
        {"blank program path", desktop_request("Blank", "  "), CoreErrorKind::SourceAppNotFound,
         "Source application not found at: "},
        {"web app without an address", web, CoreErrorKind::InvalidWebUrl, "Invalid web URL: "},
    };
    // The table already holds its own copy of web, so changing it here affects the row added next
    // and leaves the row without an address as it was.
    web.webUrl = "ftp://files.example.org";
    cases.push_back(
        {"web app with another scheme", web, CoreErrorKind::InvalidWebUrl, "Invalid web URL: ftp://files.example.org"});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Result<CloneInstance> clone = create_clone(root(), row.request);
        // Stops the test if creation succeeds, since the lines below read the error of a failed
        // result.
        ASSERT_FALSE(clone);
        EXPECT_EQ(clone.error().kind, row.kind);
        EXPECT_EQ(core_error_message(clone.error()), row.message);
        EXPECT_EQ(read_file(root() / "clones.json"), before);
    }

    // The program menu's folder cannot be made: a file stands in its place.
    fs::remove_all(home.data_home() / "applications");
    // The clone made at the start has its menu entry below this path, so the folder had to be
    // removed before a file could take its name.
    write_file(home.data_home() / "applications", "not a folder");
    // The request itself is valid, unlike the rows above. The failure comes while files are being
    // written, and the list must still not gain a record.
    const Result<CloneInstance> unwritable = create_clone(root(), desktop_request("Blocked", program("tool")));
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().kind, CoreErrorKind::Io);
    EXPECT_EQ(read_file(root() / "clones.json"), before);
}

}  // namespace
}  // namespace mirrovane
