// Showing a folder: the command picks the folder, the platform starts the
// desktop's opener with it. A fake opener (fake_app under the name xdg-open,
// first on PATH) reports how it was started.

#include <gtest/gtest.h>

#include "core/models/core_error.h"
#include "core/platform/opener.h"
#include "core/platform/platform_testing.h"
#include "tests/desktop/commands/command_fixture.h"

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;
using mirrovane::testing::write_file;

class OpenPathTest : public CommandTest {
protected:
    ~OpenPathTest() override { platform::testing::set_folder_opener_override({}); }

    void record_openings() {
        platform::testing::set_folder_opener_override([this](const fs::path& folder) -> Expected<void, IoError> {
            opened_.push_back(folder);
            return {};
        });
    }

    std::vector<fs::path> opened_;
};

TEST_F(OpenPathTest, AFileOpensItsFolderAndAFolderItself) {
    record_openings();
    const fs::path folder = home_.root() / "documents";
    write_file(folder / "letter.txt", "hello");
    fs::create_symlink(folder / "letter.txt", home_.root() / "letter-link");
    EXPECT_TRUE(ok("open_path_in_os", R"({"path":)" + json_text((folder / "letter.txt").string()) + "}").is_null());
    EXPECT_TRUE(ok("open_path_in_os", R"({"path":)" + json_text(folder.string()) + "}").is_null());
    // A link to a file counts as the file (links are followed): its own folder.
    EXPECT_TRUE(
        ok("open_path_in_os", R"({"path":)" + json_text((home_.root() / "letter-link").string()) + "}").is_null());
    EXPECT_EQ(opened_, (std::vector<fs::path>{folder, folder, home_.root()}));
}

TEST_F(OpenPathTest, AMissingPathIsNamedAndNothingIsStarted) {
    record_openings();
    const std::string missing = (home_.root() / "nowhere" / "x.txt").string();
    EXPECT_EQ(fails("open_path_in_os", R"({"path":)" + json_text(missing) + "}"), "Path does not exist: " + missing);
    EXPECT_EQ(fails("open_path_in_os", R"({"path":""})"), "Path does not exist: ");
    // A NUL would cut the path short at the system boundary: it names nothing.
    using namespace std::string_literals;
    EXPECT_EQ(fails("open_path_in_os", R"({"path":"/tmp\u0000/etc"})"), "Path does not exist: /tmp\0/etc"s);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(OpenPathTest, TheOpenerGetsTheAbsoluteFolderAsItsOnlyArgumentInASessionOfItsOwn) {
    const fs::path bin = home_.root() / "bin";
    fs::create_directories(bin);
    fs::create_symlink(FAKE_APP_PATH, bin / "xdg-open");
    const fs::path report = home_.root() / "opener-report.txt";
    home_.environment().set("PATH", bin.string());
    home_.environment().set("FAKE_APP_REPORT", report.string());
    home_.environment().set("FAKE_APP_MODE", "exit");
    fs::create_directories(home_.root() / "work" / "sub");
    const fs::path previous = fs::current_path();
    fs::current_path(home_.root() / "work");
    struct Restore {
        fs::path folder;
        ~Restore() { fs::current_path(folder); }
    } restore{previous};

    // A relative path is made absolute, so the opener can never read it as an option.
    EXPECT_TRUE(ok("open_path_in_os", R"({"path":"sub"})").is_null());
    ASSERT_TRUE(eventually([&] { return fs::exists(report); }));
    const std::string content = read_file(report);
    EXPECT_NE(content.find("arg xdg-open\narg " + (home_.root() / "work" / "sub").string() + "\nenv "),
              std::string::npos)
        << content;
    const auto pid = reported_pid(report);
    ASSERT_TRUE(pid.has_value());
    EXPECT_NE(content.find("sid " + std::to_string(*pid) + "\n"), std::string::npos) << content;
    EXPECT_NE(content.find("fd 1 /dev/null\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("fd 3 "), std::string::npos) << content;
}

TEST_F(OpenPathTest, AnOpenerThatCannotStartAnswersTheSystemsMessage) {
    home_.environment().set("PATH", (home_.root() / "empty-bin").string());
    EXPECT_EQ(fails("open_path_in_os", R"({"path":)" + json_text(home_.root().string()) + "}"),
              io_error_description(IoError::from_os(ENOENT)));
}

}  // namespace
}  // namespace mirrovane::commands::testing
