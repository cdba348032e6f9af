// Clone shortcuts: which executable they start, where they are written, the
// pin operations on a desktop without a pinned-items folder, their removal,
// and the PowerShell script that writes the Windows form.

#include "core/launcher/shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/launcher/windows_shortcut_script.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// The home is new for each test, but the executable path override is process-wide, so TearDown
// clears it even for tests that never set it.
class ShortcutTest : public ::testing::Test {
protected:
    void TearDown() override { platform::testing::set_executable_path_override(std::nullopt); }

    // Leaves shortcutPath empty, as for a clone whose shortcut was never written; tests that need
    // a stored path set it themselves. The profile folder is named but not created.
    CloneInstance clone_named(const std::string& name) {
        CloneInstance clone;
        clone.id = uuid_v4();
        clone.name = name;
        clone.profileDirectoryPath = (home.root() / "profiles" / name).string();
        return clone;
    }

    fs::path menu_folder() const { return home.data_home() / "applications" / "Mirrovane"; }

    // Every file below the temporary home, relative to it.
    std::vector<std::string> files_in_home() const {
        std::vector<std::string> files;
        // Folders are left out, so an empty one goes unnoticed. The iteration order is
        // unspecified, so a comparison with more than one expected file would need sorting first.
        for (const auto& entry : fs::recursive_directory_iterator(home.root()))
            if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), home.root()).string());
        return files;
    }

    testing::TempHome home;
};

TEST_F(ShortcutTest, LaunchTargetIsTheFirstOfOurProgramsBesideTheExecutable) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // beside the executable
        std::vector<std::string> dangling_links;
        std::string program;  // inside the folder
        Arguments arguments_before_id;
    };
    // Together the rows fix the order of choice: mirrovane, mirrovane-desktop, mirrovane-cli, then
    // the running executable. The command-line program is started with "launch", the others with
    // "--launch-clone". A link to a missing file counts as absent, so the last row falls through
    // to mirrovane-cli.
    const std::vector<Case> cases{
        {"desktop program and command-line program",
         {"mirrovane", "mirrovane-cli"},
         {},
         "mirrovane",
         {"--launch-clone"}},
        {"desktop name only", {"mirrovane-desktop"}, {}, "mirrovane-desktop", {"--launch-clone"}},
        {"both desktop names", {"mirrovane-desktop", "mirrovane"}, {}, "mirrovane", {"--launch-clone"}},
        {"command-line program only", {"mirrovane-cli"}, {}, "mirrovane-cli", {"launch"}},
        {"none of ours", {"other"}, {}, "running-executable", {"--launch-clone"}},
        {"dangling link named like the program", {"mirrovane-cli"}, {"mirrovane"}, "mirrovane-cli", {"launch"}},
    };
    const CloneInstance clone = clone_named("Work");
    const std::string id = uuid_to_string(clone.id);
    int index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // A folder of its own for each row, install-0 onwards, keeps one row's programs from being
        // found by the next.
        const fs::path folder = home.root() / ("install-" + std::to_string(index++));
        fs::create_directories(folder);
        for (const std::string& file : row.files) testing::write_file(folder / file, "#!/bin/sh\n");
        for (const std::string& link : row.dangling_links) fs::create_symlink(folder / "missing", folder / link);
        // This file is never created: its folder decides where to look, and its own path is the
        // answer when none of our programs is there.
        platform::testing::set_executable_path_override(folder / "running-executable");

        Arguments arguments = row.arguments_before_id;
        arguments.push_back(id);
        EXPECT_EQ(shortcut_launch_target(clone), (LaunchTarget{(folder / row.program).string(), arguments}));
    }

    // An empty path optional, unlike the nullopt in TearDown: the target expected here is the bare
    // command-line name, with no folder to look in.
    platform::testing::set_executable_path_override(std::optional<fs::path>());
    EXPECT_EQ(shortcut_launch_target(clone), (LaunchTarget{"mirrovane-cli", {"launch", id}}));
    // A name without a folder is used as it stands, with the desktop program's argument.
    platform::testing::set_executable_path_override(fs::path("mirrovane-unpacked"));
    EXPECT_EQ(shortcut_launch_target(clone), (LaunchTarget{"mirrovane-unpacked", {"--launch-clone", id}}));
}

TEST_F(ShortcutTest, MainShortcutGoesToTheMenuFolderOrStaysAtItsStoredPath) {
    // The colon and the question mark each become a dash in the file name, so "Work: Mail?" is
    // written as "Work- Mail-.desktop".
    CloneInstance clone = clone_named("Work: Mail?");
    const auto written = write_clone_shortcuts(clone, false);
    ASSERT_TRUE(written) << core_error_message(written.error());
    EXPECT_EQ(*written, menu_folder() / "Work- Mail-.desktop");
    // start_menu_shortcut_path has to agree with where the writer really put the file.
    EXPECT_EQ(start_menu_shortcut_path(clone), *written);

    // A stored path wins over the menu folder, and its missing parent folder is created on the
    // way.
    clone.shortcutPath = (home.root() / "elsewhere" / "kept.desktop").string();
    const auto kept = write_clone_shortcuts(clone, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, fs::path(clone.shortcutPath));
    EXPECT_TRUE(fs::is_regular_file(*kept));
}

TEST_F(ShortcutTest, DesktopShortcutIsWrittenOnlyWhenAskedAndIntoAnExistingFolder) {
    const CloneInstance clone = clone_named("Work");
    const fs::path desktop_file = home.home() / "Desktop" / "Work.desktop";

    // A missing desktop folder is no error: the write still succeeds with the main shortcut alone.
    ASSERT_TRUE(write_clone_shortcuts(clone, true));
    EXPECT_FALSE(fs::exists(home.home() / "Desktop")) << "the desktop folder is never created";

    fs::create_directories(home.home() / "Desktop");
    // The folder exists from here on, so the missing file below is due to the flag and not to the
    // folder.
    ASSERT_TRUE(write_clone_shortcuts(clone, false));
    EXPECT_FALSE(fs::exists(desktop_file));
    ASSERT_TRUE(write_clone_shortcuts(clone, true));
    EXPECT_EQ(testing::read_file(desktop_file), testing::read_file(menu_folder() / "Work.desktop"));
}

TEST_F(ShortcutTest, FolderThatCannotBeMadeIsAnIoError) {
    CloneInstance clone = clone_named("Work");
    // A regular file where a folder is needed makes the write fail for root as well, which taking
    // away permissions would not.
    testing::write_file(home.root() / "a-file", "");
    clone.shortcutPath = (home.root() / "a-file" / "Work.desktop").string();
    const auto written = write_clone_shortcuts(clone, false);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, CoreErrorKind::Io);
}

TEST_F(ShortcutTest, PinningWithoutAPinnedFolderRewritesTheMainShortcutOnly) {
    CloneInstance clone = clone_named("Work");
    EXPECT_EQ(taskbar_pin_path(clone.name), std::nullopt);
    EXPECT_FALSE(is_pinned_to_taskbar(clone));

    const auto pinned = pin_to_taskbar(clone);
    // The result holds either an error or a bool, so success and the value are checked separately.
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(*pinned);
    // The exact list shows that pinning left no other file anywhere in the home.
    EXPECT_EQ(files_in_home(), std::vector<std::string>{"home/.local/share/applications/Mirrovane/Work.desktop"});

    // The caller stores the main path; from then on the clone counts as pinned
    // as long as its main shortcut exists, pinned or unpinned.
    clone.shortcutPath = (menu_folder() / "Work.desktop").string();
    EXPECT_TRUE(is_pinned_to_taskbar(clone));
    // Unpinning leaves the main shortcut in place, and with no pinned folder that file alone
    // decides the answer.
    unpin_from_taskbar(clone);
    EXPECT_TRUE(is_pinned_to_taskbar(clone));

    fs::remove(clone.shortcutPath);
    EXPECT_FALSE(is_pinned_to_taskbar(clone));
    unpin_from_taskbar(clone);
    ASSERT_TRUE(pin_to_taskbar(clone));
    EXPECT_TRUE(fs::exists(clone.shortcutPath)) << "a missing main shortcut is written again";
}

TEST_F(ShortcutTest, PinReportsTheErrorOfRewritingTheMainShortcut) {
    CloneInstance clone = clone_named("Work");
    testing::write_file(home.root() / "a-file", "");
    clone.shortcutPath = (home.root() / "a-file" / "Work.desktop").string();
    // The main shortcut is written as part of pinning, so the writer's Io error has to come
    // through unchanged.
    const auto pinned = pin_to_taskbar(clone);
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error().kind, CoreErrorKind::Io);
}

TEST_F(ShortcutTest, RemovalTakesTheMainAndTheDesktopShortcut) {
    fs::create_directories(home.home() / "Desktop");
    CloneInstance clone = clone_named("Work");
    const auto written = write_clone_shortcuts(clone, true);
    ASSERT_TRUE(written);
    clone.shortcutPath = written->string();
    // Without this the checks after the removal would also pass if the desktop file had never been
    // written.
    ASSERT_TRUE(fs::exists(home.home() / "Desktop" / "Work.desktop"));

    remove_clone_shortcuts(clone);
    EXPECT_FALSE(fs::exists(*written));
    EXPECT_FALSE(fs::exists(home.home() / "Desktop" / "Work.desktop"));
    remove_clone_shortcuts(clone);  // nothing left: nothing to report

    // A folder at the stored path is not a shortcut file and stays.
    fs::create_directories(home.root() / "a-folder");
    clone.shortcutPath = (home.root() / "a-folder").string();
    remove_clone_shortcuts(clone);
    EXPECT_TRUE(fs::is_directory(home.root() / "a-folder"));
}

TEST(WindowsShortcutScript, EveryPowerShellSingleQuoteIsDoubledAndNothingElse) {
    struct Case {
        std::string value;
        std::string escaped;
    };
    // PowerShell takes U+2018, U+2019, U+201A and U+201B for single quotes too, so each would end
    // the string unless doubled with itself. Double quotes, straight or curly, the dollar, the
    // backtick and a trailing backslash are plain text inside single quotes and stay as they are.
    const std::vector<Case> cases{
        {"Team's Chat", "Team''s Chat"},
        {"Team\u2019s", "Team\u2019\u2019s"},
        {"\u2018a\u201A b\u201B", "\u2018\u2018a\u201A\u201A b\u201B\u201B"},
        {"'", "''"},
        {"\"$env:PATH\" `n ; & \u201C\u201D \u2014", "\"$env:PATH\" `n ; & \u201C\u201D \u2014"},
        {"C:\\Users\\O'Neil\\", "C:\\Users\\O''Neil\\"},
    };
    for (const Case& row : cases) EXPECT_EQ(escape_powershell_single_quoted(row.value), row.escaped) << row.value;
}

TEST(WindowsShortcutScript, ScriptAndArgumentsHaveTheFixedForm) {
    // The values are given by position: shortcut file, target, arguments, description, icon,
    // working directory. Swapping two of them would still compile, as these are all strings.
    const WindowsShortcutValues values{
        "C:\\Users\\ada\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Mirrovane\\Team's Chat.lnk",
        "C:\\Program Files\\Mirrovane\\Mirrovane.exe",
        "--launch-clone 1a2b3c4d-0000-4000-8000-000000000001",
        "Mirrovane \u2014 Team's Chat",
        "C:\\Program Files\\Mirrovane\\Mirrovane.exe,0",
        "C:\\Users\\ada\\MirrovaneData\\Team's Chat-1a2b3c4d"};
    const std::string script = windows_shortcut_script(values);
    // The adjacent literals join into one line. The apostrophe of "Team's Chat" occurs in the
    // path, the description and the working directory, and is doubled in all three.
    EXPECT_EQ(script,
              "$ws = New-Object -ComObject WScript.Shell; $s = $ws.CreateShortcut('C:\\Users\\ada\\AppData\\Roaming\\"
              "Microsoft\\Windows\\Start Menu\\Programs\\Mirrovane\\Team''s Chat.lnk'); $s.TargetPath = 'C:\\Program "
              "Files\\Mirrovane\\Mirrovane.exe'; $s.Arguments = '--launch-clone 1a2b3c4d-0000-4000-8000-000000000001'; "
              "$s.Description = 'Mirrovane \u2014 Team''s Chat'; $s.IconLocation = 'C:\\Program "
              "Files\\Mirrovane\\Mirrovane.exe,0'; $s.WorkingDirectory = 'C:\\Users\\ada\\MirrovaneData\\Team''s "
              "Chat-1a2b3c4d'; $s.Save()");
    // The whole script is one argument, placed last because PowerShell takes everything after
    // -Command as part of the command.
    EXPECT_EQ(powershell_arguments(script),
              (Arguments{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script}));
    // The message is for people, so it carries the path with its single apostrophe, not the
    // doubled form used in the script.
    EXPECT_EQ(powershell_failure_text(values.shortcut_path),
              "PowerShell failed to write Windows shortcut " + values.shortcut_path);
}

}  // namespace
}  // namespace mirrovane::launcher
