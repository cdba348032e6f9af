/*
 * Checks where the platform layer finds the profile, data, config, desktop and temporary folders,
 * and that the wall clock is split properly. Each folder test first creates a TempHome, changes
 * environment variables or the user-dirs.dirs file through it, and only then asks for the folder.
 * Several tests change a variable and ask again, so the lookups must read the environment at each
 * call and not keep an earlier answer. Where HOME is unusable, the expected folder comes from the
 * password database.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/platform/platform.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> password_database_home() {
    const passwd* entry = getpwuid(getuid());
    // The null checks have to come before the first character is read. An empty entry starts with
    // the terminator and so also counts as not absolute.
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') return std::nullopt;
    return fs::path(entry->pw_dir);
}

TEST(KnownFolders, ComeFromHomeAndAbsoluteXdgVariables) {
    testing::TempHome home;
    EXPECT_EQ(known_folder(KnownFolder::Profile), home.home());
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData), home.data_home());
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), home.config_home());
    EXPECT_EQ(known_folder(KnownFolder::Desktop), home.home() / "Desktop");

    // An empty value and a relative one are both treated as if the variable were not set, which
    // gives the usual folders below the home.
    home.environment().set("XDG_DATA_HOME", "");
    home.environment().set("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData), home.home() / ".local/share");
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), home.home() / ".config");
}

TEST(KnownFolders, ARelativeOrMissingHomeFallsBackToThePasswordDatabase) {
    testing::TempHome home;
    // With these still set, the data folder would come from the variable and would not show which
    // home was chosen.
    home.environment().set("XDG_DATA_HOME", std::nullopt);
    home.environment().set("XDG_CONFIG_HOME", std::nullopt);
    const auto account_home = password_database_home();
    for (const std::optional<std::string>& value :
         {std::optional<std::string>("relative/home"), std::optional<std::string>(""), std::optional<std::string>()}) {
        home.environment().set("HOME", value);
        // Both sides may be empty: on an account without an absolute home, no profile folder is
        // the right answer.
        EXPECT_EQ(known_folder(KnownFolder::Profile), account_home);
        if (account_home) {
            EXPECT_EQ(known_folder(KnownFolder::LocalAppData), *account_home / ".local/share");
        }
    }
}

TEST(KnownFolders, DesktopIsReadFromUserDirsAsTheShellWouldReadIt) {
    struct Case {
        const char* file;
        const char* desktop;  // below the home when relative
    };
    // The file follows shell quoting: backslashes protect quotes and the dollar sign, $HOME counts
    // only as a whole name, and of two assignments the last wins.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch"},
        {"# XDG_DESKTOP_DIR=\"$HOME/commented\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"/srv/shared desk\"\n", "/srv/shared desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", ""},
        {"XDG_DESKTOP_DIR=\"$HOME/Desk/\"\n", "Desk"},
        {"  XDG_DESKTOP_DIR = \"$HOME/spaced\"\n", "spaced"},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\" \\$1\"\n", "My \"Desk\" $1"},
        {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n", "second"},
        // Values the shell would not give an absolute folder for are ignored.
        {"XDG_DESKTOP_DIR=\"relative\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEtown\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", "Desktop"},
        {"XDG_DESKTOP_DIRS=\"$HOME/other\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=$HOME/unquoted\n", "Desktop"},
    };
    for (const Case& c : cases) {
        // A new home for each case keeps one file from reaching the next.
        testing::TempHome home;
        testing::write_file(home.config_home() / "user-dirs.dirs", c.file);
        const fs::path expected = fs::path(c.desktop).is_absolute() ? fs::path(c.desktop) : home.home() / c.desktop;
        // Appending an empty path would add a trailing slash and make the paths unequal, so an
        // empty expectation is compared with the home itself.
        EXPECT_EQ(known_folder(KnownFolder::Desktop), std::string(c.desktop).empty() ? home.home() : expected)
            << c.file;
    }
}

TEST(KnownFolders, DesktopFileIsLookedUpInTheConfigHome) {
    testing::TempHome home;
    const fs::path config = home.root() / "other-config";
    // Both files exist with different answers, so the result shows which one was read.
    testing::write_file(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/FromOther\"\n");
    testing::write_file(home.config_home() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/FromDefault\"\n");
    home.environment().set("XDG_CONFIG_HOME", config.string());
    EXPECT_EQ(known_folder(KnownFolder::Desktop), home.home() / "FromOther");
    // A relative config home means the default one.
    home.environment().set("XDG_CONFIG_HOME", "other-config");
    EXPECT_EQ(known_folder(KnownFolder::Desktop), home.home() / "FromDefault");
}

TEST(TempFolder, IsAnAbsoluteTmpdirOrTmp) {
    testing::TempHome home;
    EXPECT_EQ(temp_folder(), home.tmp_dir());
    // Relative, empty and unset are the three ways in which TMPDIR gives no usable folder.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>("relative"), std::optional<std::string>(""), std::optional<std::string>()}) {
        home.environment().set("TMPDIR", value);
        EXPECT_EQ(temp_folder(), fs::path("/tmp"));
    }
}

TEST(WallClock, GivesNanosecondsBelowOneSecond) {
    const WallClock now = wall_clock_now();
    // The nanoseconds are the remainder within the current second, so 999,999,999 is the largest
    // valid value.
    EXPECT_LT(now.nanoseconds, 1'000'000'000u);
    // This count falls in September 2020, so a clock counting from system start, or one not
    // counting in seconds since 1970, would be noticed.
    EXPECT_GT(now.seconds, 1'600'000'000);
}

}  // namespace
}  // namespace mirrovane::platform
