// Stops that are killed part-way, and what a stop must reach beyond the
// processes it listed: the helper program fake_app plays the clones, and
// the stops run in processes of their own where they are killed.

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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/launcher/pid_record.h"
#include "core/text/uuid.h"
#include "tests/helpers/fake_app_clone.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"

extern char** environ;

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::is_alive;
using testing::logged;
using testing::read_file;
using testing::tracked_pids;
using testing::write_file;

class CloneStopTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing a test started may outlive it.
        for (const fs::path& log : logs_)
            for (const char* word : {"start", "left"})
                for (const std::uint32_t pid : logged(log, word))
                    if (is_alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    // A clone of the helper that logs its start and each SIGTERM it gets to a
    // log of its own; `on_term` is what it does when asked to end.
    CloneInstance clone(const std::string& mode, const std::string& on_term) {
        CloneInstance clone = testing::fake_app_clone("Work " + std::to_string(logs_.size()));
        clone.profileDirectoryPath = (home_.root() / "profiles" / uuid_to_string(clone.id)).string();
        const fs::path log = home_.root() / (uuid_to_string(clone.id) + ".log");
        logs_.push_back(log);
        clone.environmentVariables = {
            {"FAKE_APP_MODE", mode}, {"FAKE_APP_LOG", log.string()}, {"FAKE_APP_ON_TERM", on_term}};
        return clone;
    }

    static fs::path log_of(const CloneInstance& clone) {
        for (const EnvVarEntry& entry : clone.environmentVariables)
            if (entry.key == "FAKE_APP_LOG") return entry.value;
        return {};
    }

    // Launches and waits until the program (and what it leaves at its
    // start) is ready to be stopped; returns the program's pid.
    static std::uint32_t launch(const CloneInstance& clone) {
        const std::size_t before = logged(log_of(clone), "start").size();
        const Result<RuntimeStatus> status = launch_clone(clone, {});
        if (!status) {
            ADD_FAILURE() << core_error_message(status.error());
            return 0;
        }
        if (!eventually([&] { return logged(log_of(clone), "start").size() > before; }))
            ADD_FAILURE() << "the helper did not start";
        return *status->pid;
    }

    testing::TempHome home_;
    std::vector<fs::path> logs_;
};

// The program ends when asked and leaves a process in its group that
// ignores SIGTERM; the process running the stop is killed at moments spread
// over the wait, as when the window quits or crashes mid-stop. What is left
// keeps the clone running and its ephemeral data in place, a launch beside
// it keeps it tracked, and the next stop ends all of it before the wipe.
TEST_F(CloneStopTest, AStopKilledDuringItsWaitLeavesTheCloneRunningAndStoppable) {
    constexpr int rounds = 24;
    // Within the wait after SIGTERM (3 s), so that the killed stop never forced.
    constexpr auto spread = 2700ms;
    std::vector<CloneInstance> clones;
    for (int round = 0; round < rounds; ++round) {
        CloneInstance ephemeral = clone("orphan", "end");
        ephemeral.eraseDataOnExit = true;
        clones.push_back(ephemeral);
        launch(ephemeral);
        write_file(fs::path(ephemeral.profileDirectoryPath) / "UserData/session", "open");
    }

    std::vector<pid_t> stops;
    for (const CloneInstance& each : clones) {
        const pid_t stop = ::fork();
        ASSERT_GE(stop, 0);
        if (stop == 0) {
            (void)stop_clone(each, {});
            ::_exit(0);
        }
        stops.push_back(stop);
    }
    const auto forked_at = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_until(forked_at + spread * round / rounds);
        ::kill(stops[round], SIGKILL);
    }
    for (const pid_t stop : stops) ::waitpid(stop, nullptr, 0);

    std::vector<std::set<std::uint32_t>> processes(rounds);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CloneInstance& each = clones[round];
        const std::vector<std::uint32_t> left = logged(log_of(each), "left");
        ASSERT_EQ(left.size(), 1u);
        ASSERT_TRUE(is_alive(left[0])) << "no stop got as far as forcing it";
        EXPECT_TRUE(read_runtime_status(each).isRunning);
        EXPECT_EQ(read_file(fs::path(each.profileDirectoryPath) / "UserData/session"), "open");
        const std::vector<std::uint32_t> started = logged(log_of(each), "start");
        processes[round].insert(left.begin(), left.end());
        processes[round].insert(started.begin(), started.end());
        // Every other clone is launched again beside what is left.
        if (round % 2 == 1) {
            const std::set<std::uint32_t> before = tracked_pids(each);
            const std::uint32_t again = launch(each);
            EXPECT_EQ(read_file(fs::path(each.profileDirectoryPath) / "UserData/session"), "open")
                << "no wipe under what runs";
            std::set<std::uint32_t> expected = before;
            expected.insert(again);
            EXPECT_EQ(tracked_pids(each), expected) << "the first launch stays tracked";
            EXPECT_TRUE(eventually([&] { return logged(log_of(each), "left").size() == 2; }));
            for (const std::uint32_t pid : logged(log_of(each), "left")) processes[round].insert(pid);
            processes[round].insert(again);
        }
    }

    EXPECT_EQ(stop_clones(clones, {}), std::vector<bool>(rounds, true));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::uint32_t pid : processes[round]) EXPECT_FALSE(is_alive(pid)) << pid;
        EXPECT_FALSE(read_runtime_status(clones[round]).isRunning);
        EXPECT_FALSE(fs::exists(pid_record_path(clones[round])));
        EXPECT_FALSE(fs::exists(clones[round].profileDirectoryPath)) << "wiped once nothing of it ran";
    }
}

// The program ignores SIGTERM and, when it gets it, leaves a process in its
// group whose parent ends at once: it joined after the stop listed the
// processes and is no descendant of any, so only the group's own signal
// reaches it.
TEST_F(CloneStopTest, WhatJoinsTheGroupDuringTheAskIsForcedWithIt) {
    const CloneInstance leaving = clone("sleep", "leave");
    const std::uint32_t program = launch(leaving);
    EXPECT_TRUE(stop_clone(leaving, {}));
    const std::vector<std::uint32_t> left = logged(log_of(leaving), "left");
    ASSERT_EQ(left.size(), 1u) << "it left a process when asked";
    EXPECT_FALSE(is_alive(left[0]));
    EXPECT_FALSE(is_alive(program));
    EXPECT_FALSE(fs::exists(pid_record_path(leaving)));
}

// Runs the commands harness on one request; returns the answer line.
std::string run_command(const fs::path& folder, const std::string& request) {
    const fs::path input = folder / "request.txt";
    const fs::path output = folder / "answer.txt";
    write_file(input, request + "\n");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = MIRROVANE_IPC_PATH;
    std::vector<char*> arguments{program.data(), nullptr};
    pid_t harness = 0;
    const int spawned = ::posix_spawn(&harness, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "the harness did not start";
        return {};
    }
    ::waitpid(harness, nullptr, 0);
    std::string answer = read_file(output);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

// Stop All over clones that all ignore SIGTERM: every one gets it before
// any is forced, so that the whole costs about one wait after it (3 s) and the
// force, not one wait for each clone.
TEST_F(CloneStopTest, StopAllAsksEveryCloneBeforeItForcesAny) {
    std::vector<CloneInstance> clones;
    std::vector<std::uint32_t> pids;
    for (int i = 0; i < 3; ++i) {
        clones.push_back(clone("sleep", "ignore"));
        pids.push_back(launch(clones.back()));
    }
    ASSERT_TRUE(testing::store_clones(home_.data_root(), clones));

    const auto stopping_at = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> all_asked;
    std::optional<std::chrono::steady_clock::time_point> first_forced;
    std::thread watch([&] {
        while (!first_forced || !all_asked) {
            const auto now = std::chrono::steady_clock::now();
            if (now - stopping_at > 30s) return;
            if (!all_asked && std::all_of(clones.begin(), clones.end(), [&](const CloneInstance& each) {
                    return !logged(log_of(each), "term").empty();
                }))
                all_asked = now;
            if (!first_forced && !std::all_of(pids.begin(), pids.end(), is_alive)) first_forced = now;
            std::this_thread::sleep_for(2ms);
        }
    });
    const std::string answer = run_command(home_.root(), R"({"cmd":"stop_all_clones_cmd","args":{}})");
    const auto took = std::chrono::steady_clock::now() - stopping_at;
    watch.join();

    EXPECT_EQ(answer, R"({"ok":true,"value":{"stoppedCount":3}})");
    ASSERT_TRUE(all_asked && first_forced);
    const auto since_start = [&](std::chrono::steady_clock::duration time) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(time).count()) + " ms";
    };
    EXPECT_LT(*all_asked, *first_forced) << "the last ask came " << since_start(*all_asked - stopping_at)
                                         << " in, the first force " << since_start(*first_forced - stopping_at);
    EXPECT_LT(took, 6s) << "one wait for all, not one for each: " << since_start(took);
    for (const std::uint32_t pid : pids) EXPECT_FALSE(is_alive(pid));
}

}  // namespace
}  // namespace mirrovane::launcher
