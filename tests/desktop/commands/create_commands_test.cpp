// Creating clones from one request: single clones as asked, batches
// numbered, and a batch that fails half way.

#include <gtest/gtest.h>

#include "tests/desktop/commands/command_fixture.h"

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;

// Drives create_clone_cmd with JSON requests and compares the views it answers with the records
// kept in clones.json. create() builds the argument object and goes through ok(), so a refused
// request is recorded as a test failure, while names() and badges() reduce the views to lists that
// compare in one line. Requests within one test add up, because they all write to the same home_,
// which is why the totals below are sums over the whole test.
class CreateCommandTest : public CommandTest {
protected:
    json::Value create(const std::string& spec, const std::string& count = "") {
        // The count is pasted in as raw JSON, so "null" sends a null batchCount, while the default
        // leaves the key out altogether.
        return ok("create_clone_cmd", R"({"spec":)" + spec + (count.empty() ? "" : R"(,"batchCount":)" + count) + "}");
    }

    static std::vector<std::string> names(const json::Value& views) {
        std::vector<std::string> out;
        for (const json::Value& view : views.as_array()) out.push_back(text_at(at(view, "clone"), "name"));
        return out;
    }
    static std::vector<std::string> badges(const json::Value& views) {
        std::vector<std::string> out;
        for (const json::Value& view : views.as_array())
            out.push_back(text_at(at(at(view, "clone"), "iconStyle"), "badgeText"));
        return out;
    }
};

TEST_F(CreateCommandTest, AMinimalRequestMakesOneCloneWithTheDefaults) {
    const json::Value views =
        create(R"({"kind":"appInstance","name":"Work","sourceAppPath":)" + json_text(FAKE_APP_PATH) + "}");
    // Stops the test on a wrong count, because the next line indexes the first view.
    ASSERT_EQ(views.as_array().size(), 1u);
    const json::Value& clone = at(views.as_array()[0], "clone");
    EXPECT_EQ(text_at(clone, "name"), "Work");
    EXPECT_EQ(text_at(at(clone, "iconStyle"), "badgeText"), "2");
    EXPECT_EQ(text_at(clone, "appearance"), "followSystem");
    EXPECT_TRUE(at(clone, "isolateHomeAndKeyring").as_bool());
    EXPECT_FALSE(at(clone, "eraseDataOnExit").as_bool());
    EXPECT_EQ(json::to_compact(at(clone, "customArguments")), "[]");
    // The answer is the record as stored.
    ASSERT_EQ(stored_clones().as_array().size(), 1u);
    EXPECT_EQ(stored_clones().as_array()[0], clone);

    // A null optional text counts as absent; an unknown key is never looked at.
    const json::Value again = create(R"({"kind":"appInstance","name":"Again","sourceAppPath":"/opt/a/a",)"
                                     R"("webUrl":null,"customProfileDirectory":null,"unknown":{"x":[1]}})");
    EXPECT_TRUE(at(at(again.as_array()[0], "clone"), "webUrl").is_null());
}

TEST_F(CreateCommandTest, CountsBelowTwoCreateOneCloneUnnumberedAndLargeOnesFive) {
    // The count is also part of the name, so an answer of exactly "Single 0" shows that no number
    // was appended.
    for (const std::string count : {"0", "1", "null"}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(names(create(app_spec("Single " + count), count)), (std::vector<std::string>{"Single " + count}));
    }
    EXPECT_EQ(names(create(app_spec("Work"), "2")), (std::vector<std::string>{"Work #1", "Work #2"}));
    // 255 and 9 are both cut to five instead of being refused.
    EXPECT_EQ(create(app_spec("Many"), "255").as_array().size(), 5u);
    EXPECT_EQ(create(app_spec("Nine"), "9").as_array().size(), 5u);
    // Three singles, a pair and two capped batches make 15 records, so the clones above the cap
    // are not stored unseen either.
    EXPECT_EQ(stored_clones().as_array().size(), 3u + 2u + 5u + 5u);
}

TEST_F(CreateCommandTest, ABatchNumbersNamesAndBadgesAndOnlyTheFirstKeepsTheNamedFolder) {
    const fs::path custom = home_.root() / "chosen folder";
    const json::Value views =
        create(app_spec("  Work ", R"(,"iconStyle":{"badgeText":" W ","badgeColorHex":"#123456"},)"
                                   R"("customProfileDirectory":)" +
                                       json_text(custom.string())),
               "3");
    // The spaces around the name and the badge go before the number is added: "  Work " gives
    // "Work #1" and " W " gives "W1".
    EXPECT_EQ(names(views), (std::vector<std::string>{"Work #1", "Work #2", "Work #3"}));
    EXPECT_EQ(badges(views), (std::vector<std::string>{"W1", "W2", "W3"}));
    ASSERT_EQ(views.as_array().size(), 3u);
    EXPECT_EQ(text_at(at(views.as_array()[0], "clone"), "profileDirectoryPath"), custom.string());
    // The second and third clones get folders of their own under the default root, since clones
    // sharing the chosen folder would share one profile.
    for (int index : {1, 2}) {
        const fs::path folder = text_at(at(views.as_array()[index], "clone"), "profileDirectoryPath");
        EXPECT_EQ(folder.parent_path(), home_.home() / "MirrovaneData") << folder;
    }
    for (const json::Value& view : views.as_array()) EXPECT_TRUE(at(at(view, "storage"), "profileExists").as_bool());

    // A badge of spaces is trimmed to nothing, which leaves the batch number alone.
    EXPECT_EQ(badges(create(app_spec("Blank", R"(,"iconStyle":{"badgeText":"  ","badgeColorHex":"#123456"})"), "3")),
              (std::vector<std::string>{"1", "2", "3"}));
    // Without a badge in the request the number follows the default "2", so "21" reads as 2 then
    // 1, not as twenty-one.
    EXPECT_EQ(badges(create(app_spec("Plain"), "3")), (std::vector<std::string>{"21", "22", "23"}));
    // Only spaces: the clone names are cleaned by the creation itself.
    EXPECT_EQ(names(create(app_spec("   "), "2")), (std::vector<std::string>{"#1", "#2"}));
}

TEST_F(CreateCommandTest, ABatchThatFailsAtTheThirdAnswersThatErrorAndKeepsTheFirstTwo) {
    // A folder where the third clone's menu entry must go.
    fs::create_directories(home_.data_home() / "applications" / "Mirrovane" / "Fail #3.desktop");
    // Five are asked for, but the third cannot write its entry: the command answers that error in
    // place of a list, and the two finished clones are not rolled back.
    const std::string text = fails("create_clone_cmd", R"({"spec":)" + app_spec("Fail") + R"(,"batchCount":5})");
    EXPECT_FALSE(text.empty());
    // A leading bracket would mean that a list of views had been passed off as the error text.
    EXPECT_FALSE(text.starts_with("[")) << text;
    const json::Value listed = ok("list_clones_enriched");
    // The failed third clone leaves no record, and the fourth and fifth are not made after it.
    ASSERT_EQ(listed.as_array().size(), 2u);
    EXPECT_EQ(text_at(at(listed.as_array()[1], "clone"), "name"), "Fail #2");
}

TEST_F(CreateCommandTest, AnUnusableRequestFailsAtTheFirstCloneAndStoresNothing) {
    // The path of two spaces is trimmed before the check, so the message ends right after the
    // colon and its space.
    EXPECT_EQ(
        fails("create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A","sourceAppPath":"  "},"batchCount":3})"),
        "Source application not found at: ");
    EXPECT_EQ(fails("create_clone_cmd", R"({"spec":{"kind":"webApp","name":"W","webUrl":"ftp://x"},"batchCount":2})"),
              "Invalid web URL: ftp://x");
    // Not even an empty list "[]" is written when the first clone is refused.
    EXPECT_EQ(read_file(data_root() / "clones.json"), "");
}

}  // namespace
}  // namespace mirrovane::commands::testing
