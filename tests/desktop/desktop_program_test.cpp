// The real program without a display: which libraries each of its two roles
// maps, and the fatal start-up failures with their reports and exit code 101.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/temp_home.h"

// The spawned program gets this array as its environment, so everything set in the test process
// beforehand, by TempHome or by setenv, reaches it.
extern char** environ;

namespace mirrovane {
namespace {

namespace fs = std::filesystem;

// The defaults are also the answer when the spawn itself fails: exit code -1, which no ended
// program can yield, and empty texts.
struct Outcome {
    int exit_code = -1;
    std::string standard_output;
    std::string standard_error;
    std::string loaded_libraries;  // the dynamic loader's report of every file it mapped
};

// Runs the program to its end (killed after a minute) with the loader
// reporting each library it maps into a file of its own.
Outcome run_program(const testing::TempHome& home, const fs::path& program, std::vector<std::string> arguments) {
    const fs::path output = home.root() / "stdout.txt";
    const fs::path error = home.root() / "stderr.txt";
    const fs::path loader_report = home.root() / "loader";
    // These are set in the test's own environment because the child is given `environ` as it
    // stands at the spawn. They are removed right after it, so later children do not report as
    // well. The loader appends a dot and the process id to the output name, giving files like
    // loader.1234.
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", loader_report.c_str(), 1);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv_texts{program.string()};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once argv_texts is complete: growing the vector would move the
    // strings and leave the earlier pointers dangling. The null entry added next ends the list for
    // posix_spawn.
    for (std::string& text : argv_texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    Outcome outcome;
    if (spawned != 0) return outcome;

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG, 0 means the child still runs. After the deadline the kill is followed by a
    // blocking waitpid, which reaps the child and fills `status` for the lines below.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A death by signal becomes 128 plus its number, as shells do: the SIGKILL of the deadline (9)
    // reads as 137, so it cannot pass for the expected 0 or 101.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.standard_output = testing::read_file(output);
    outcome.standard_error = testing::read_file(error);
    // Each process that inherited the loader settings writes a file under its own id, so the
    // joined text covers the program's children too.
    for (const auto& entry : fs::directory_iterator(home.root())) {
        if (entry.path().filename().string().rfind("loader.", 0) == 0)
            outcome.loaded_libraries += testing::read_file(entry.path());
    }
    return outcome;
}

bool mentions(const std::string& report, const std::string& library) {
    return report.find(library) != std::string::npos;
}

class DesktopProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Both are removed so that the test sees no display even when it is run from a desktop
        // session.
        home_.environment().set("DISPLAY", std::nullopt);
        home_.environment().set("WAYLAND_DISPLAY", std::nullopt);
    }
    testing::TempHome home_;
};

TEST_F(DesktopProgram, AHeadlessLaunchMapsNoGuiLibrary) {
    const Outcome headless = run_program(home_, MIRROVANE_PATH, {"--launch-clone", "no-such-clone"});
    EXPECT_EQ(headless.exit_code, 0);
    EXPECT_EQ(headless.standard_output, "");
    EXPECT_EQ(headless.standard_error, "");
    // Guards the loop below: with an empty report every EXPECT_FALSE would pass without proving
    // anything.
    ASSERT_TRUE(mentions(headless.loaded_libraries, "libc.so.6")) << "the loader reported nothing";
    for (const char* library : {"mirrovane-shell", "libgtk-3", "libwebkit2gtk", "libgdk-3", "libjavascriptcore"}) {
        EXPECT_FALSE(mentions(headless.loaded_libraries, library)) << library;
    }
}

TEST_F(DesktopProgram, WithoutADisplayTheDesktopFailsWithItsReport) {
    const Outcome desktop = run_program(home_, MIRROVANE_PATH, {"--launch-clone"});
    EXPECT_EQ(desktop.exit_code, 101);
    // rfind with position 0 matches only at the very start, so nothing may be written ahead of the
    // report.
    EXPECT_EQ(
        desktop.standard_error.rfind("error while running Mirrovane desktop application: cannot open the display", 0),
        0u)
        << desktop.standard_error;
    EXPECT_TRUE(mentions(desktop.loaded_libraries, "mirrovane-shell.so"));
    EXPECT_TRUE(mentions(desktop.loaded_libraries, "libgtk-3"));
}

TEST_F(DesktopProgram, AMissingShellModuleIsFatal) {
    // Only the executable is copied, so the folder it runs from holds no shell module. The path
    // expected in the message below is the one right beside this copy.
    const fs::path alone = home_.root() / "bin" / "mirrovane";
    fs::create_directories(alone.parent_path());
    fs::copy_file(MIRROVANE_PATH, alone);
    const Outcome desktop = run_program(home_, alone, {});
    EXPECT_EQ(desktop.exit_code, 101);
    EXPECT_EQ(desktop.standard_error.rfind(
                  "error while running Mirrovane desktop application: cannot load the shell module: ", 0),
              0u)
        << desktop.standard_error;
    EXPECT_TRUE(mentions(desktop.standard_error, (alone.parent_path() / "mirrovane-shell.so").string()))
        << desktop.standard_error;
    EXPECT_EQ(std::count(desktop.standard_error.begin(), desktop.standard_error.end(), '\n'), 1);
}

}  // namespace
}  // namespace mirrovane
