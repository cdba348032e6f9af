// The real executable started the way a shortcut starts it: it launches the
// clone, records the launch, prints nothing, exits 0, and never maps the GUI
// libraries or those the core loads on first use.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/platform/file_lock.h"
#include "tests/desktop/commands/command_fixture.h"

extern char** environ;

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;
using namespace std::chrono_literals;

class HeadlessTest : public CommandTest {
protected:
    HeadlessTest() {
        // No display: the desktop application could not come up anyway.
        home_.environment().set("DISPLAY", std::nullopt);
        home_.environment().set("WAYLAND_DISPLAY", std::nullopt);
    }

    // Starts the executable with `arguments`, its output streams into files.
    pid_t start(const std::vector<std::string>& arguments) {
        std::vector<std::string> texts{MIRROVANE_PATH};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, MIRROVANE_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The exit code, or -1 after killing a run that did not end in time.
    static int finish(pid_t pid) {
        int status = 0;
        if (!eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int run(const std::vector<std::string>& arguments) { return finish(start(arguments)); }

    std::uint64_t launch_count() { return number_at(stored_clones().as_array()[0], "launchCount"); }

    fs::path output_ = home_.root() / "stdout.txt";
    fs::path errors_ = home_.root() / "stderr.txt";
};

TEST_F(HeadlessTest, ALaunchByIdStartsTheCloneRecordsItAndSaysNothing) {
    const std::string id = store_app("Work");
    // Holding the store's lock keeps the program waiting to record the
    // launch, after the clone has started: its mappings can be read then.
    auto lock = platform::lock_exclusive(data_root() / "store.lock", 0ms, 0600);
    ASSERT_TRUE(lock.has_value());
    const pid_t pid = start({"--launch-clone", id});
    ASSERT_TRUE(eventually([&] { return reported_pid(report_of("Work")).has_value(); }));
    const std::string maps = read_file("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_FALSE(maps.empty());
    // Nor the libraries the core loads on first use: a launch by id needs none.
    for (const char* library : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libgio", "libsoup", "libayatana",
                                "libzip", "libcrypto", "libbz2", "libpng", "libjpeg", "libicu"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    EXPECT_EQ(launch_count(), 0u);
    lock->release();

    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(read_file(output_), "");
    EXPECT_EQ(read_file(errors_), "");
    EXPECT_EQ(launch_count(), 1u);
    EXPECT_TRUE(at(stored_clones().as_array()[0], "lastLaunchedAt").is_string());
    const std::uint32_t clone_pid = *reported_pid(report_of("Work"));
    // The clone outlives the program that started it.
    EXPECT_TRUE(is_alive(clone_pid));
    EXPECT_EQ(number_at(at(ok("refresh_runtime_statuses"), id), "pid"), clone_pid);
}

// A double click on a launcher entry starts two launches at once, a
// restless one more. Every program they start stays tracked, so the stop
// ends them all, and none of an ephemeral clone's runs on a profile another
// launch wiped: whether the store's lock was free for the launch or not.
TEST_F(HeadlessTest, LaunchesAtOnceAreAllTrackedAndNoneRunsOnAWipedProfile) {
    const fs::path log = home_.root() / "helper.log";
    home_.environment().set("FAKE_APP_LOG", log.string());
    constexpr std::size_t at_once = 4;
    for (const bool ephemeral : {false, true}) {
        SCOPED_TRACE(ephemeral ? "ephemeral" : "keeping its data");
        const std::string id = store_app(ephemeral ? "Fleeting" : "Work", FAKE_APP_PATH, ephemeral);
        fs::remove(log);
        std::vector<pid_t> launches;
        for (std::size_t i = 0; i < at_once; ++i) launches.push_back(start({"--launch-clone", id}));
        for (const pid_t launch : launches) EXPECT_EQ(finish(launch), 0);
        std::vector<std::uint32_t> started;
        ASSERT_TRUE(eventually([&] { return (started = mirrovane::testing::logged(log, "start")).size() == at_once; }))
            << started.size() << " started";
        for (const std::uint32_t pid : started)
            EXPECT_FALSE(mirrovane::testing::works_in_removed_folder(pid)) << pid << " runs on a wiped profile";
        EXPECT_TRUE(ok("stop_clone_cmd", R"({"id":")" + id + "\"}").as_bool());
        for (const std::uint32_t pid : started) {
            EXPECT_FALSE(is_alive(pid)) << pid << " outlived the stop";
            if (is_alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
}

TEST_F(HeadlessTest, ANameWorksAndArgumentsAroundTheSwitchAreIgnored) {
    store_app("Work");
    EXPECT_EQ(run({"--verbose", "--launch-clone", "  work ", "trailing"}), 0);
    EXPECT_TRUE(eventually([&] { return reported_pid(report_of("Work")).has_value(); }));
    EXPECT_EQ(launch_count(), 1u);
    EXPECT_EQ(read_file(errors_), "");
}

TEST_F(HeadlessTest, AQueryThatMatchesNothingExitsQuietlyAndChangesNothing) {
    store_app("Work");
    const std::string before = read_file(data_root() / "clones.json");
    // The switch takes the argument after it, even a second switch.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--launch-clone", "Nobody"}, {"--launch-clone", "--launch-clone", "Work"}}) {
        EXPECT_EQ(run(arguments), 0);
        EXPECT_EQ(read_file(output_), "");
        EXPECT_EQ(read_file(errors_), "");
    }
    EXPECT_EQ(read_file(data_root() / "clones.json"), before);
    EXPECT_FALSE(fs::exists(report_of("Work")));
}

TEST_F(HeadlessTest, ALaunchThatFailsIsNotRecordedAndStillExitsZero) {
    store_app("Gone", "/nowhere/program");
    const std::string before = read_file(data_root() / "clones.json");
    EXPECT_EQ(run({"--launch-clone", "Gone"}), 0);
    EXPECT_EQ(read_file(errors_), "");
    EXPECT_EQ(read_file(data_root() / "clones.json"), before);
}

TEST_F(HeadlessTest, OtherSpellingsOfTheSwitchDoNotLaunch) {
    const std::string id = store_app("Work");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--launch-clone=" + id},
                                                      {"--Launch-Clone", id},
                                                      {"-launch-clone", id},
                                                      {id, "--launch-clone"}}) {
        SCOPED_TRACE(arguments[0]);
        // Without a display the desktop application cannot come up; it must
        // say so and end, and the clone stays unlaunched.
        EXPECT_NE(run(arguments), 0);
        EXPECT_NE(read_file(errors_), "");
    }
    EXPECT_FALSE(fs::exists(report_of("Work")));
    EXPECT_EQ(launch_count(), 0u);
}

}  // namespace
}  // namespace mirrovane::commands::testing
