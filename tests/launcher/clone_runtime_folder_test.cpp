// A runtime folder that cannot be used (a link, another user's, a file in
// its place, inside a folder the user cannot write) keeps what runs from
// being known and recorded, so the launch, the delete and the reset fail
// naming it, and nothing starts or goes. A status read still works.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/models/core_error.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/clone_store.h"
#include "core/storage/create_clone.h"
#include "core/text/uuid.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_unprivileged;
using testing::unprivileged_user;
using testing::write_file;

template <class T>
std::string outcome(const Result<T>& result) {
    return result ? std::string("success") : core_error_message(result.error());
}

// Hands `root` and everything below it (links themselves) to the
// unprivileged user when the test runs as root.
void hand_over(const fs::path& root) {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(root.c_str(), unprivileged_user, unprivileged_user), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), unprivileged_user, unprivileged_user), 0) << entry.path();
}

TEST(CloneRuntimeFolderTest, AFolderThatCannotBeUsedFailsLaunchDeleteAndResetNamingIt) {
    testing::TempHome home;
    CloneCreateSpec request;
    request.kind = CloneKind::AppInstance;
    request.name = "Work";
    request.sourceAppPath = FAKE_APP_PATH;
    request.strategy = LaunchStrategy::NativeLaunch;
    request.isolateHomeAndKeyring = false;
    // A program that should not have run reports and ends at once.
    request.environmentVariables = {{"FAKE_APP_REPORT", (home.root() / "report.txt").string()},
                                    {"FAKE_APP_MODE", "exit"}};
    const auto created = create_clone(home.data_root(), request);
    ASSERT_TRUE(created) << core_error_message(created.error());
    const CloneInstance clone = *created;
    const fs::path history = fs::path(clone.profileDirectoryPath) / "UserData/History";
    write_file(history, "visited");
    const fs::path elsewhere = home.root() / "elsewhere";
    fs::create_directories(elsewhere);
    hand_over(home.root());

    // Who the operations run as: an unprivileged user when the test is root,
    // so that root's folders are another user's and unwritable to it.
    const bool as_root = ::geteuid() == 0;
    struct RefusalCase {
        const char* what;
        // Lays out the runtime folder inside `parent`, the value of XDG_RUNTIME_DIR.
        std::function<void(const fs::path& parent)> arrange;
        std::string why;
    };
    std::vector<RefusalCase> cases{
        {"a link to a folder of the user's",
         [&](const fs::path& parent) { fs::create_directory_symlink(elsewhere, parent / "mirrovane-runtime"); },
         "it is a link"},
        {"a file in its place", [](const fs::path& parent) { write_file(parent / "mirrovane-runtime", "a file"); },
         "Not a directory (os error 20)"},
        {"inside a folder the user cannot write",
         [&](const fs::path& parent) {
             // Root's folder open to all is not the unprivileged user's to
             // write; the user's own loses its write permission.
             if (as_root) {
                 ASSERT_EQ(::lchown(parent.c_str(), 0, 0), 0);
             }
             fs::permissions(parent, fs::perms(as_root ? 0755 : 0555));
         },
         "Permission denied (os error 13)"},
    };
    if (as_root)
        cases.push_back({"another user's",
                         [](const fs::path& parent) { fs::create_directory(parent / "mirrovane-runtime"); },
                         "it belongs to another user"});

    for (std::size_t index = 0; index < cases.size(); ++index) {
        const RefusalCase& row = cases[index];
        SCOPED_TRACE(row.what);
        const fs::path parent = home.root() / ("runtime-" + std::to_string(index));
        fs::create_directory(parent);
        fs::permissions(parent, fs::perms::owner_all);
        hand_over(parent);
        row.arrange(parent);
        const fs::path answers = home.root() / ("answers-" + std::to_string(index));

        const int code = run_unprivileged([&] {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the child has one thread.
            ::setenv("XDG_RUNTIME_DIR", parent.c_str(), 1);
            std::ostringstream out;
            out << outcome(launch_clone(clone, {})) << '\n';
            out << (read_runtime_status(clone).isRunning ? "running" : "not running") << '\n';
            out << outcome(delete_clone(home.data_root(), clone.id, false)) << '\n';
            out << outcome(delete_clone(home.data_root(), clone.id, true)) << '\n';
            out << outcome(update_and_rebuild_clone(home.data_root(), clone, true)) << '\n';
            write_file(answers, out.str());
            return 0;
        });
        if (code == 77) GTEST_SKIP() << "the unprivileged user cannot be taken on here";
        ASSERT_EQ(code, 0);

        const std::string refused = "Operation failed: Runtime folder '" + (parent / "mirrovane-runtime").string() +
                                    "' cannot be used: " + row.why;
        std::istringstream lines(read_file(answers));
        std::string line;
        for (const char* step : {"launch", "status", "delete keeping data", "delete with data", "reset"}) {
            std::getline(lines, line);
            EXPECT_EQ(line, std::string(step) == "status" ? "not running" : refused) << step;
        }
        EXPECT_FALSE(fs::exists(home.root() / "report.txt")) << "the program ran";
        EXPECT_EQ(read_file(history), "visited") << "the profile's data went";
        const auto stored = load_clones(home.data_root());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), 1u) << "the clone went from the store";
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "something was written through the link";
    }
}

}  // namespace
}  // namespace mirrovane::launcher
