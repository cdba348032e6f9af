#pragma once
// For the tests that start real processes: whether one still runs, and
// waiting for what it does.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/platform/process.h"

namespace mirrovane::testing {

// Listed and not yet ended (a zombie has ended).
inline bool is_alive(std::uint32_t pid) {
    const auto process = platform::process_snapshot(pid);
    return process && !process->has_ended();
}

// Whether the process works in a folder that was removed under it, as a
// program does whose profile was wiped while it ran.
inline bool works_in_removed_folder(std::uint32_t pid) {
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    return !error && folder.string().ends_with(" (deleted)");
}

// The pids of the lines "<word> <pid>" in a log of the fake_app helper
// (FAKE_APP_LOG), in the order they were written.
inline std::vector<std::uint32_t> logged(const std::filesystem::path& log, const std::string& word) {
    std::vector<std::uint32_t> pids;
    std::ifstream in(log);
    std::string kind;
    std::uint32_t pid = 0;
    while (in >> kind >> pid)
        if (kind == word) pids.push_back(pid);
    return pids;
}

// Waits (up to 20 s) for `condition`, checking every 5 ms.
template <class Condition>
bool eventually(Condition condition) {
    using namespace std::chrono_literals;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// The user a test's child becomes when the test runs as root, so that
// permissions bind as they do for a person.
inline constexpr uid_t unprivileged_user = 65534;

// Runs `body` in a child process, as unprivileged_user when the test runs as
// root, and returns the child's exit code: 77 when the user cannot be taken
// on, -1 when the child did not exit. The child is this process as it was
// at the call; nothing it changes comes back but through files.
inline int run_unprivileged(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_user) != 0 || ::setuid(unprivileged_user) != 0))
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace mirrovane::testing
