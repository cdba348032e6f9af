// The program as `make install` lays it out, in a temporary prefix: the
// installed executable launches a stored clone headless, and a launcher entry
// written by the commands running from the installed bin/ folder starts that
// installed executable, never the build folder's, so removing the build
// leaves every entry working.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/desktop/commands/command_fixture.h"

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;
using mirrovane::testing::write_file;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The value of `key` in a desktop entry's text, or nothing.
std::optional<std::string> entry_value(const std::string& text, const std::string& key) {
    const std::string prefix = "\n" + key + "=";
    const std::size_t start = ("\n" + text).find(prefix);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t value = start + prefix.size() - 1;
    return text.substr(value, text.find('\n', value) - value);
}

class InstalledProgramTest : public CommandTest {
protected:
    InstalledProgramTest() {
        home_.environment().set("DISPLAY", std::nullopt);
        home_.environment().set("WAYLAND_DISPLAY", std::nullopt);
        home_.environment().set("DESTDIR", std::nullopt);
    }

    // Runs `command` through the shell with its output kept; returns its exit status.
    int shell(const std::string& command) { return std::system((command + " >>" + quoted(log_) + " 2>&1").c_str()); }

    std::uint64_t launch_count() { return number_at(stored_clones().as_array()[0], "launchCount"); }

    fs::path prefix_ = home_.root() / "prefix";
    fs::path log_ = home_.root() / "log.txt";
};

TEST_F(InstalledProgramTest, TheInstalledProgramLaunchesAndItsEntriesNameIt) {
    // Every install rule sits in CMake's default component; naming it sends
    // the manifest to install_manifest_Unspecified.txt, so the build folder's
    // install_manifest.txt (what `make uninstall` removes) stays the person's.
    ASSERT_EQ(shell(quoted(CMAKE_PROGRAM) + " --install " + quoted(MIRROVANE_BINARY_DIR) + " --prefix " +
                    quoted(prefix_) + " --component Unspecified"),
              0)
        << read_file(log_);
    const fs::path installed = prefix_ / "bin" / "mirrovane";
    ASSERT_TRUE(fs::is_regular_file(installed));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share" / "applications" / "mirrovane.desktop"));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share" / "icons" / "hicolor" / "256x256" / "apps" / "mirrovane.png"));

#if MIRROVANE_SHELL_INSTALLED
    // The desktop side finds its shell module in lib/mirrovane/: without a
    // display it is the module that reports, not the executable missing it.
    EXPECT_EQ(WEXITSTATUS(shell(quoted(installed))), 101);
    EXPECT_NE(read_file(log_).find("cannot open the display"), std::string::npos) << read_file(log_);
#endif

    // A shortcut's launch, by the installed executable.
    const std::string id = store_app("Work");
    ASSERT_EQ(shell(quoted(installed) + " --launch-clone " + id), 0) << read_file(log_);
    ASSERT_TRUE(eventually([&] { return reported_pid(report_of("Work")).has_value(); }));
    EXPECT_EQ(launch_count(), 1u);
    const std::uint32_t first = *reported_pid(report_of("Work"));
    EXPECT_EQ(answer("stop_clone_cmd", "{\"id\":\"" + id + "\"}"), "true");
    EXPECT_FALSE(is_alive(first));
    fs::remove(report_of("Work"));

    // The program has no windowless way to write an entry, so the commands
    // run from the installed bin/ folder (the test harness placed beside the
    // installed executable) and pin the clone, which writes its entry.
    fs::copy_file(MIRROVANE_IPC_PATH, prefix_ / "bin" / "mirrovane-ipc");
    const fs::path requests = home_.root() / "requests.txt";
    const fs::path answers = home_.root() / "answers.txt";
    write_file(requests, "{\"cmd\":\"pin_clone_cmd\",\"args\":{\"id\":\"" + id + "\"}}\n");
    const std::string harness =
        quoted(prefix_ / "bin" / "mirrovane-ipc") + " <" + quoted(requests) + " >" + quoted(answers);
    ASSERT_EQ(std::system(harness.c_str()), 0);
    EXPECT_EQ(read_file(answers), "{\"ok\":true,\"value\":true}\n");

    const fs::path entry = home_.data_home() / "applications" / "Mirrovane" / "Work.desktop";
    const auto exec = entry_value(read_file(entry), "Exec");
    ASSERT_TRUE(exec.has_value()) << read_file(entry);
    EXPECT_EQ(*exec, installed.string() + " --launch-clone " + id);

    // And the entry's command line starts the clone through the installed program.
    ASSERT_EQ(shell(*exec), 0) << read_file(log_);
    ASSERT_TRUE(eventually([&] { return reported_pid(report_of("Work")).has_value(); }));
    EXPECT_EQ(launch_count(), 2u);
}

}  // namespace
}  // namespace mirrovane::commands::testing
