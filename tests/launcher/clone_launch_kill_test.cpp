// A launch never leaves its program running untracked: the real executable
// killed at random moments of its launch leaves no program, or one that its
// record tracks and a stop ends; and a launch whose record cannot be written
// fails without running the program. The helper program fake_app plays the
// clone's program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/launcher/pid_record.h"
#include "core/models/core_error.h"
#include "core/platform/process.h"
#include "core/storage/create_clone.h"
#include "tests/helpers/fake_app_clone.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/temp_home.h"

extern char** environ;

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::is_alive;
using testing::read_file;

class CloneLaunchKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No display: the desktop application could not come up anyway.
        home_.environment().set("DISPLAY", std::nullopt);
        home_.environment().set("WAYLAND_DISPLAY", std::nullopt);
        CloneCreateSpec request;
        request.kind = CloneKind::AppInstance;
        request.name = "Work";
        request.sourceAppPath = FAKE_APP_PATH;
        request.strategy = LaunchStrategy::NativeLaunch;
        // An isolated clone's short temporary folder would be made in the
        // shared /tmp by the executable, which knows no test's base.
        request.isolateHomeAndKeyring = false;
        request.environmentVariables = {{"FAKE_APP_REPORT", (home_.root() / "report.txt").string()},
                                        {"FAKE_APP_MODE", "sleep"}};
        auto created = create_clone(home_.data_root(), request);
        ASSERT_TRUE(created) << core_error_message(created.error());
        clone_ = *created;
    }

    void TearDown() override {
        for (const std::uint32_t pid : clone_processes()) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // Every live process started for this test's clone, held or running its
    // program: each leads a session of its own and inherits this test's
    // runtime folder.
    std::set<std::uint32_t> clone_processes() const {
        const std::string mark = "XDG_RUNTIME_DIR=" + home_.runtime_dir().string() + '\0';
        std::set<std::uint32_t> found;
        for (const platform::ProcessSnapshot& process : platform::all_processes()) {
            if (process.session != process.pid || process.has_ended()) continue;
            if (process.pid == static_cast<std::uint32_t>(::getpid())) continue;
            const std::string environment = read_file("/proc/" + std::to_string(process.pid) + "/environ");
            if (environment.starts_with(mark) || environment.find('\0' + mark) != std::string::npos)
                found.insert(process.pid);
        }
        return found;
    }

    // `mirrovane --launch-clone <id>`, as a shortcut starts it.
    pid_t start_launch() const {
        std::string program = MIRROVANE_PATH;
        std::string option = "--launch-clone";
        std::string id = uuid_to_string(clone_.id);
        std::vector<char*> arguments{program.data(), option.data(), id.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, MIRROVANE_PATH, &actions, nullptr, arguments.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    testing::TempHome home_;
    CloneInstance clone_;
};

TEST_F(CloneLaunchKillTest, ALaunchKilledAtAnyMomentLeavesNoProgramOrATrackedOneThatAStopEnds) {
    // The kills fall across one whole launch, as long as one takes here.
    const auto began = std::chrono::steady_clock::now();
    const pid_t timed = start_launch();
    int status = 0;
    ASSERT_EQ(::waitpid(timed, &status, 0), timed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto launch_time =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(eventually([&] { return clone_processes().size() == 1; }));
    ASSERT_TRUE(stop_clone(clone_, {}));

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::int64_t> moment(0, std::min<std::int64_t>(launch_time.count() * 5 / 4, 30'000));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t launch = start_launch();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(launch, SIGKILL);
        ASSERT_EQ(::waitpid(launch, nullptr, 0), launch);

        // A held process whose launch died ends by itself; what is left must
        // be tracked.
        std::set<std::uint32_t> untracked;
        const bool all_tracked = eventually([&] {
            const std::set<std::uint32_t> tracked = testing::tracked_pids(clone_);
            untracked.clear();
            for (const std::uint32_t pid : clone_processes())
                if (!tracked.contains(pid)) untracked.insert(pid);
            return untracked.empty();
        });
        ASSERT_TRUE(all_tracked) << "a process runs that no record tracks: " << *untracked.begin();
        // A held process let go of by its record may be ending meanwhile,
        // so what the stop returns tells nothing; what it leaves does.
        static_cast<void>(stop_clone(clone_, {}));
        EXPECT_TRUE(eventually([&] { return clone_processes().empty(); })) << "the stop left a process running";
    }
}

TEST_F(CloneLaunchKillTest, ALaunchWhoseRecordCannotBeWrittenFailsAndRunsNothing) {
    // A folder where the record goes: it cannot be renamed over.
    const fs::path record = pid_record_path(clone_);
    fs::create_directories(record / "in-the-way");

    const Result<RuntimeStatus> launched = launch_clone(clone_, {});
    ASSERT_FALSE(launched) << "the launch succeeded without its record";
    EXPECT_EQ(core_error_message(launched.error()), "Operation failed: Process record '" + record.string() +
                                                        "' could not be written: Is a directory (os error 21)");
    // The held process was collected before the launch returned, so what
    // is not there now never ran.
    EXPECT_TRUE(clone_processes().empty());
    EXPECT_FALSE(fs::exists(home_.root() / "report.txt")) << "the program ran";
    EXPECT_FALSE(read_runtime_status(clone_).isRunning);
}

}  // namespace
}  // namespace mirrovane::launcher
