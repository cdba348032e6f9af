// Workspace groups: kept in groups.json, replaced in place or appended, and
// launched member by member with a capped pause measured through the sleeper.

#include <gtest/gtest.h>

#include "desktop/commands/group_pause.h"
#include "tests/desktop/commands/command_fixture.h"

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;
using namespace std::chrono_literals;

// Requests are built as JSON text and sent by command name, and the answers are checked against
// later list answers, groups.json and the launch counts of the stored clones. The fixture replaces
// the pause between members with one that only records its length, so a launch with a delay of
// seconds ends at once and its exact sequence of pauses can be compared. Clones have to be created
// before the group that names them, since their ids come from the creation answers.
constexpr std::string_view first_id = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr std::string_view second_id = "0c9d8e7f-6a5b-4c3d-9e2f-1a0b9c8d7e6f";

// The creation time carries a +02:00 offset on purpose: stored as UTC it becomes 05:08:09Z, so the
// conversion shows in the answer.
std::string group_json(std::string_view id, std::string_view name, const std::vector<std::string>& members,
                       std::uint64_t delay = 0) {
    std::string ids;
    // The comma goes in front of every member but the first, so an empty list gives a plain [].
    for (const std::string& member : members) ids += (ids.empty() ? "" : ",") + json_text(member);
    return R"({"id":)" + json_text(id) + R"(,"name":)" + json_text(name) + R"(,"colorHex":"#22c55e","cloneIds":[)" +
           ids + R"(],"launchDelayMs":)" + std::to_string(delay) + R"(,"createdAt":"2024-05-06T07:08:09+02:00"})";
}

class GroupCommandTest : public CommandTest {
protected:
    GroupCommandTest() {
        testing::set_group_pause_sleeper([this](std::chrono::milliseconds pause) { pauses_.push_back(pause); });
    }
    // The hook is set outside this object and its lambda holds this, so it must be cleared before
    // pauses_ goes away.
    ~GroupCommandTest() override { testing::set_group_pause_sleeper({}); }

    // Answers the whole list after the save, not just the saved group.
    json::Value save(const std::string& group) { return ok("save_group_cmd", R"({"group":)" + group + "}"); }
    // Answers how many members started.
    json::Value launch_group(std::string_view id) { return ok("launch_group_cmd", R"({"id":)" + json_text(id) + "}"); }

    std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(GroupCommandTest, SavingAppendsNewGroupsAndReplacesAnExistingOneInPlace) {
    EXPECT_EQ(answer("list_groups_cmd"), "[]");
    const std::string ghost = "11111111-2222-4333-8444-555555555555";
    save(group_json(first_id, "First", {ghost, ghost}));
    // Kept as text because the check compares it byte for byte. Cutting one past the start of
    // "},{" leaves the opening bracket and the complete first group.
    const std::string two = answer("save_group_cmd", R"({"group":)" + group_json(second_id, "Second", {}) + "}");
    // Stored exactly as sent, the time in UTC, ids of no clone and repeats kept.
    EXPECT_EQ(two.substr(0, two.find("},{") + 1),
              R"([{"id":")" + std::string(first_id) + R"(","name":"First","colorHex":"#22c55e","cloneIds":[")" + ghost +
                  R"(",")" + ghost + R"("],"launchDelayMs":0,"createdAt":"2024-05-06T05:08:09Z"})");

    // The id is that of the first group, so the list stays at two and keeps its order; the spaces
    // around the name are not trimmed.
    const json::Value replaced = save(group_json(first_id, " Renamed ", {}, 400));
    ASSERT_EQ(replaced.as_array().size(), 2u);
    EXPECT_EQ(text_at(replaced.as_array()[0], "name"), " Renamed ");
    EXPECT_EQ(text_at(replaced.as_array()[1], "name"), "Second");
    EXPECT_EQ(ok("list_groups_cmd"), replaced);

    const json::Value remaining = ok("delete_group_cmd", R"({"id":)" + json_text(first_id) + "}");
    EXPECT_EQ(json::to_compact(remaining), "[" + json::to_compact(replaced.as_array()[1]) + "]");
    EXPECT_EQ(ok("list_groups_cmd"), remaining);
}

TEST_F(GroupCommandTest, DeletingAnUnknownGroupStillWritesTheList) {
    // This is first_id in upper case without hyphens: an id in this spelling is accepted, and one
    // that matches no group is no error.
    EXPECT_EQ(answer("delete_group_cmd", R"({"id":"6F1C2B3A4D5E4F608A7B9C0D1E2F3A4B"})"), "[]");
    EXPECT_EQ(json::to_compact(json::parse_value(read_file(data_root() / "groups.json")).value()), "[]");
}

TEST_F(GroupCommandTest, ALaunchSkipsMembersThatCannotStartAndPausesAfterEveryMember) {
    const std::string good = text_at(
        at(create_app("Good", R"(,"environmentVariables":[{"key":"FAKE_APP_MODE","value":"exit"}])"), "clone"), "id");
    // This clone is stored normally; it is the launch that fails, as its program does not exist.
    const std::string broken =
        text_at(at(create_app("Broken", R"(,"sourceAppPath":"/nowhere/program")"), "clone"), "id");
    const std::string deleted = text_at(at(create_app("Deleted"), "clone"), "id");
    ok("delete_clone_cmd", R"({"id":)" + json_text(deleted) + R"(,"deleteProfileData":true})");

    // The only member that can start comes last, so a launch that gave up at the first failure
    // would answer 0 instead of 1.
    save(group_json(first_id, "Mixed", {deleted, broken, good}, 400));
    EXPECT_EQ(json::to_compact(launch_group(first_id)), "1");
    // Three members give three pauses: the failed ones and the last one count too.
    EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{400ms, 400ms, 400ms}));
    // The deleted clone is gone from the store, which leaves Good at index 0 and Broken at index
    // 1.
    EXPECT_EQ(number_at(stored_clones().as_array()[0], "launchCount"), 1u);
    EXPECT_EQ(number_at(stored_clones().as_array()[1], "launchCount"), 0u);

    // A repeated member starts twice; a long delay is capped.
    pauses_.clear();
    save(group_json(second_id, "Twice", {good, good}, 12000));
    EXPECT_EQ(json::to_compact(launch_group(second_id)), "2");
    EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));
    // One start from the mixed group plus two from this one.
    EXPECT_EQ(number_at(stored_clones().as_array()[0], "launchCount"), 3u);
}

TEST_F(GroupCommandTest, NoDelayMeansNoPauseAndAnEmptyGroupStartsNothing) {
    const std::string good = text_at(
        at(create_app("Good", R"(,"environmentVariables":[{"key":"FAKE_APP_MODE","value":"exit"}])"), "clone"), "id");
    save(group_json(first_id, "Quick", {good}, 0));
    save(group_json(second_id, "Empty", {}, 400));
    EXPECT_EQ(json::to_compact(launch_group(first_id)), "1");
    EXPECT_EQ(json::to_compact(launch_group(second_id)), "0");
    // Covers both launches: a member with a delay of 0, and a delay of 400 with no member to pause
    // after.
    EXPECT_TRUE(pauses_.empty());
    EXPECT_EQ(fails("launch_group_cmd", R"({"id":"01234567-89ab-4cde-8f01-23456789abcd"})"),
              "Workspace group not found");
}

TEST_F(GroupCommandTest, ABrokenGroupsFileFailsEveryGroupCommandAndIsLeftAlone) {
    // Valid JSON, but the id is a number and the other fields are absent, so reading fails on the
    // shape of the group, not on the syntax.
    mirrovane::testing::write_file(data_root() / "groups.json", "[{\"id\":1}]");
    for (const auto& [name, arguments] : std::vector<std::pair<std::string, std::string>>{
             {"list_groups_cmd", "{}"},
             {"save_group_cmd", R"({"group":)" + group_json(first_id, "G", {}) + "}"},
             {"delete_group_cmd", R"({"id":)" + json_text(first_id) + "}"},
             {"launch_group_cmd", R"({"id":)" + json_text(first_id) + "}"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fails(name, arguments).starts_with("JSON error: "));
    }
    // Save and delete must not take the unreadable list for an empty one, or they would write over
    // what the file holds.
    EXPECT_EQ(read_file(data_root() / "groups.json"), "[{\"id\":1}]");
}

}  // namespace
}  // namespace mirrovane::commands::testing
