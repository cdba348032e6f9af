// Temporaries that a writer killed mid-write leaves: a launcher entry's
// beside the entry, a short temporary folder's claim beside the claim. Their
// names carry their writer, and the next writer of their kind removes those
// of ended writers, and nothing else.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/launcher/shortcuts.h"
#include "core/platform/process_identity.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using platform::process_identity_text;
using platform::ProcessIdentity;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A process that has ended and been collected, so its id names no process.
ProcessIdentity ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ProcessIdentity{static_cast<std::uint32_t>(child), platform::this_process_identity().start_ticks};
}

// Temporaries by whose writer they name, and whether the next write takes
// them: an ended writer's, one whose id went to another process (this one,
// with another start time), a running writer's (this process), and names
// that carry no writer (an older program's, or a person's own).
struct Leftovers {
    std::vector<std::string> taken;
    std::vector<std::string> kept;
};

Leftovers leftovers(const std::string& prefix, const std::string& random, const std::string& suffix) {
    const ProcessIdentity self = platform::this_process_identity();
    const ProcessIdentity reused{self.pid, self.start_ticks + 1};
    return Leftovers{
        {prefix + process_identity_text(ended_process()) + "-" + random + suffix,
         prefix + process_identity_text(reused) + "-" + random + suffix},
        {prefix + process_identity_text(self) + "-" + random + suffix, prefix + random + suffix,
         prefix + process_identity_text(ended_process()) + "-" + random.substr(1) + suffix,
         prefix + "x" + process_identity_text(ended_process()) + "-" + random + suffix},
    };
}

class WriterLeftoversTest : public ::testing::Test {
protected:
    testing::TempHome home;
};

TEST_F(WriterLeftoversTest, AnEntryWriteRemovesTheTemporariesOfEndedWritersBesideIt) {
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = "Work";
    clone.profileDirectoryPath = (home.root() / "profiles" / "Work").string();
    const fs::path menu = home.data_home() / "applications" / "Mirrovane";
    fs::create_directories(menu);
    const Leftovers planted = leftovers(".mirrovane-", "0123456789abcdef", ".tmp");
    for (const auto* names : {&planted.taken, &planted.kept})
        for (const std::string& name : *names) testing::write_file(menu / name, "half an entry");

    const auto written = write_clone_shortcuts(clone, false);
    ASSERT_TRUE(written) << core_error_message(written.error());
    std::set<std::string> expected(planted.kept.begin(), planted.kept.end());
    expected.insert(written->filename().string());
    EXPECT_EQ(names_in(menu), expected);
}

TEST_F(WriterLeftoversTest, ANewClaimRemovesTheClaimTemporariesOfEndedWriters) {
    const std::string owner = uuid_to_string(uuid_v4());
    const std::vector<std::string> first{"aaaa1111"};
    const auto claimed = platform::claim_short_temp_folder(first, owner);
    ASSERT_TRUE(claimed && *claimed);
    const fs::path parent = (*claimed)->parent_path();
    const Leftovers planted = leftovers(".bbbb2222.owner.", "0123456789ab", "");
    for (const auto* names : {&planted.taken, &planted.kept})
        for (const std::string& name : *names) testing::write_file(parent / name, "");
    const std::set<std::string> before = names_in(parent);

    const std::vector<std::string> second{"cccc3333"};
    ASSERT_TRUE(platform::claim_short_temp_folder(second, owner));
    std::set<std::string> expected = before;
    for (const std::string& name : planted.taken) expected.erase(name);
    expected.insert({"cccc3333", "cccc3333.owner"});
    EXPECT_EQ(names_in(parent), expected);
}

}  // namespace
}  // namespace mirrovane::launcher
