// Programs started held: the process exists, as the one that will run the
// program, but nothing of the program runs until it is let go, and a held
// process whose starter goes away ends without running it. The helper
// program fake_app plays the program and reports that it ran.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/models/core_error.h"
#include "core/platform/process.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::platform {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::is_alive;
using testing::read_file;
using testing::write_file;

class HeldProcessTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::uint32_t pid : started_) {
            if (is_alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
        }
    }

    DetachedProcessRequest fake_app() const {
        DetachedProcessRequest request;
        request.program = FAKE_APP_PATH;
        request.environment = {{"FAKE_APP_REPORT", report_.string()}, {"FAKE_APP_MODE", "sleep"}};
        return request;
    }

    static std::string program_of(std::uint32_t pid) {
        std::error_code error;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    }

    // Gone, or ended and waiting for a parent that is not us to collect it.
    static bool gone(std::uint32_t pid) { return !is_alive(pid); }

    testing::TempHome home_;
    fs::path report_ = home_.root() / "report.txt";
    std::vector<std::uint32_t> started_;
};

TEST_F(HeldProcessTest, TheHeldProcessRunsTheProgramOnlyOnceLetGoAndKeepsItsIdentity) {
    auto held = start_held_process(fake_app());
    ASSERT_TRUE(held) << io_error_description(held.error());
    const std::uint32_t pid = held->pid();
    started_.push_back(pid);
    const auto before = process_snapshot(pid);
    ASSERT_TRUE(before);
    EXPECT_NE(program_of(pid), fs::path(FAKE_APP_PATH).string()) << "the program ran before it was let go";
    EXPECT_FALSE(fs::exists(report_));

    ASSERT_TRUE(held->release()) << "the program did not start";
    ASSERT_TRUE(eventually([&] { return fs::exists(report_); }));
    EXPECT_NE(read_file(report_).find("pid " + std::to_string(pid) + "\nsid " + std::to_string(pid) + "\n"),
              std::string::npos)
        << "the program runs as the process that was held, in a session of its own";
    const auto after = process_snapshot(pid);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->started.seconds, before->started.seconds);
    EXPECT_EQ(after->started.nanoseconds, before->started.nanoseconds);
    EXPECT_EQ(program_of(pid), fs::path(FAKE_APP_PATH).string());
}

// The reasons a program cannot run come back from the release as they come
// back from a plain detached start, and the process is collected.
TEST_F(HeldProcessTest, AProgramThatCannotRunFailsTheReleaseAsADetachedStartFails) {
    const fs::path not_executable = home_.root() / "not-executable";
    write_file(not_executable, "#!/bin/sh\n");
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
    struct FailingCase {
        const char* what;
        std::string program;
        std::string reason;
    };
    const std::array<FailingCase, 2> cases{{
        {"missing", (home_.root() / "no-such-program").string(), "No such file or directory (os error 2)"},
        {"not executable", not_executable.string(), "Permission denied (os error 13)"},
    }};
    for (const FailingCase& row : cases) {
        SCOPED_TRACE(row.what);
        DetachedProcessRequest request = fake_app();
        request.program = row.program;
        const auto detached = start_detached_process(request);
        ASSERT_FALSE(detached);
        EXPECT_EQ(io_error_description(detached.error()), row.reason);

        auto held = start_held_process(request);
        ASSERT_TRUE(held) << "the program is only looked at when it is to run";
        const std::uint32_t pid = held->pid();
        const auto released = held->release();
        ASSERT_FALSE(released);
        EXPECT_EQ(io_error_description(released.error()), row.reason);
        EXPECT_FALSE(process_snapshot(pid)) << "the failed process is collected";
    }
}

TEST_F(HeldProcessTest, AHeldProcessThatIsNeverLetGoEndsWithoutRunningTheProgram) {
    std::uint32_t pid = 0;
    {
        auto held = start_held_process(fake_app());
        ASSERT_TRUE(held);
        pid = held->pid();
    }
    EXPECT_FALSE(process_snapshot(pid)) << "ended and collected";
    EXPECT_FALSE(fs::exists(report_));
}

// A starter killed while it holds the process (as a launch killed before its
// record is written) leaves nothing of the program running.
TEST_F(HeldProcessTest, AHeldProcessWhoseStarterIsKilledEndsWithoutRunningTheProgram) {
    std::array<int, 2> pipe_ends{};
    ASSERT_EQ(::pipe(pipe_ends.data()), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        ::close(pipe_ends[0]);
        auto held = start_held_process(fake_app());
        const std::uint32_t pid = held ? held->pid() : 0;
        if (::write(pipe_ends[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(pipe_ends[1]);
    std::uint32_t pid = 0;
    ASSERT_EQ(::read(pipe_ends[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    ::close(pipe_ends[0]);
    ASSERT_NE(pid, 0u) << "the starter could not start the process";
    ::kill(starter, SIGKILL);
    ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);

    EXPECT_TRUE(eventually([&] { return gone(pid); })) << "the held process outlived its starter";
    EXPECT_FALSE(fs::exists(report_)) << "the program ran";
    if (!gone(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace
}  // namespace mirrovane::platform
