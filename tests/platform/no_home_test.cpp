// Without any home (no usable HOME and no password-database entry) the known
// folders are unknown and the data folders fall back to the current folder.
// Only a process of an account without an entry can show this, so the test
// forks and takes such an account; that needs root, which CI has.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/models/names.h"
#include "core/platform/platform.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

std::optional<uid_t> account_without_entry() {
    for (uid_t uid = 2'000'000'000; uid < 2'000'000'100; ++uid)
        if (!getpwuid(uid)) return uid;
    return std::nullopt;
}

std::string describe(const std::optional<std::filesystem::path>& folder) {
    return folder ? folder->string() : "(none)";
}

// Runs in the child: what the core resolves, one line each.
std::string resolve_everything() {
    using platform::KnownFolder;
    return describe(platform::known_folder(KnownFolder::Profile)) + "\n" +
           describe(platform::known_folder(KnownFolder::LocalAppData)) + "\n" +
           describe(platform::known_folder(KnownFolder::RoamingAppData)) + "\n" +
           describe(platform::known_folder(KnownFolder::Desktop)) + "\n" + data_root().string() + "\n" +
           default_profiles_root().string() + "\n";
}

void set_or_unset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

// What a process of `uid` resolves with these variables (nullptr: unset).
std::string resolve_in_child(uid_t uid, const char* home_value, const char* data_home_value) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setuid(uid) != 0) _exit(2);
        set_or_unset("HOME", home_value);
        set_or_unset("XDG_DATA_HOME", data_home_value);
        unsetenv("XDG_CONFIG_HOME");
        const std::string answer = resolve_everything();
        const bool written = write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        _exit(written ? 0 : 3);
    }
    close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return answer;
}

TEST(NoHome, KnownFoldersAreUnknownAndDataFoldersFallBackToTheCurrentFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take an account without a password entry";
    const auto uid = account_without_entry();
    if (!uid) GTEST_SKIP() << "no free account number";
    testing::TempHome home;
    struct Case {
        const char* home;
        const char* data_home;
        const char* resolved;  // profile, local data, roaming data, desktop, data root, profiles root
    };
    const Case cases[] = {
        {nullptr, nullptr, "(none)\n(none)\n(none)\n(none)\n./Mirrovane\n./MirrovaneData\n"},
        {"relative/home", "relative/data", "(none)\n(none)\n(none)\n(none)\n./Mirrovane\n./MirrovaneData\n"},
        {nullptr, "/srv/data", "(none)\n/srv/data\n(none)\n(none)\n/srv/data/Mirrovane\n./MirrovaneData\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_in_child(*uid, c.home, c.data_home), c.resolved) << (c.home ? c.home : "no HOME");
}

}  // namespace
}  // namespace mirrovane
