// Cleaning the cache of a clone whose program runs: the helper program
// fake_app plays a single-instance program that keeps its socket in the
// short temporary folder it was handed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/launcher/profile_trees.h"
#include "tests/helpers/fake_app_clone.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::is_alive;
using testing::read_file;
using testing::write_file;

class CacheCleanProcessTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a helper that is still alive does not outlast its
    // test.
    void TearDown() override {
        for (std::uint32_t pid : started_)
            if (is_alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // Each call describes the same clone, with the same name and profile folder, and the
    // environment tells the helper where to write its report.
    CloneInstance single_instance_clone() const {
        CloneInstance clone = testing::fake_app_clone("Work");
        clone.isolateHomeAndKeyring = true;
        clone.profileDirectoryPath = (home_.root() / "profiles" / "Work").string();
        clone.environmentVariables = {{"FAKE_APP_REPORT", report_path_.string()}, {"FAKE_APP_MODE", "handover"}};
        return clone;
    }

    // Launches and returns the helper's report.
    std::string launch(const CloneInstance& clone) {
        // The old report has to go first, or the wait below would be satisfied at once by the file
        // of the previous launch.
        fs::remove(report_path_);
        const Result<RuntimeStatus> status = launch_clone(clone, {});
        if (!status) {
            ADD_FAILURE() << core_error_message(status.error());
            return {};
        }
        // Recorded before the wait, so that a helper which never reports is still killed in
        // TearDown.
        started_.push_back(*status->pid);
        if (!eventually([&] { return fs::exists(report_path_); })) ADD_FAILURE() << "the helper wrote no report";
        return read_file(report_path_);
    }

    testing::TempHome home_;
    // Initialised from home_, so it must stay declared after it.
    fs::path report_path_ = home_.root() / "report.txt";
    std::vector<std::uint32_t> started_;
};

TEST_F(CacheCleanProcessTest, ARunningProgramKeepsItsShortTemporaryFolderAndTheNextLaunchHandsOver) {
    const CloneInstance clone = single_instance_clone();
    const fs::path profile(clone.profileDirectoryPath);
    const std::string first = launch(clone);
    ASSERT_NE(first.find("\nlistening\n"), std::string::npos) << first;
    const std::vector<fs::path> short_folders = short_temp_folders(clone);
    ASSERT_EQ(short_folders.size(), 1u);
    const fs::path short_folder = short_folders.front();
    const fs::path socket = short_folder / "8e2a1c5b7d9f4e3a6b0c2d4f6a8e1b3c-{3f2504e0-4f89-41d3-9a0c-0305e82c3301}";
    ASSERT_TRUE(fs::is_socket(socket));
    write_file(short_folder / "scratch", "in use");
    write_file(profile / "UserData/Cache/entry", "12345");

    Result<CacheCleanResult> cleaned = clean_clone_cache(clone);
    ASSERT_TRUE(cleaned) << core_error_message(cleaned.error());
    // The five bytes of the one cache entry are all that is counted while the program runs.
    EXPECT_EQ(*cleaned, (CacheCleanResult{5, 1, {"UserData/Cache"}}))
        << "the short folder is neither emptied nor listed";
    EXPECT_TRUE(fs::is_socket(socket));
    EXPECT_EQ(read_file(short_folder / "scratch"), "in use");

    // The second launch can hand over only if it finds the first one's socket, so this proves from
    // outside that cleaning left the folder usable.
    const std::string second = launch(clone);
    EXPECT_NE(second.find("\nhanded over\n"), std::string::npos) << "a second instance ran beside the first";

    // Once the clone is stopped, its temporary files are cache like any other.
    ASSERT_TRUE(stop_clone(clone, {}));
    write_file(profile / "Temp/scratch", "ab");
    cleaned = clean_clone_cache(clone);
    ASSERT_TRUE(cleaned) << core_error_message(cleaned.error());
    // "in use" is 6 bytes and "ab" is 2. The socket adds no bytes but counts as the third removed
    // file. The short folder's content is counted under Temp, with no entry of its own.
    EXPECT_EQ(*cleaned, (CacheCleanResult{6 + 2, 3, {"Temp"}})) << "the scratch files and the socket the program left";
    // Cleaning empties the temporary folders but keeps the folders themselves.
    EXPECT_TRUE(fs::is_directory(short_folder));
    EXPECT_TRUE(fs::is_empty(short_folder));
    EXPECT_TRUE(fs::is_empty(profile / "Temp"));
}

}  // namespace
}  // namespace mirrovane::launcher
