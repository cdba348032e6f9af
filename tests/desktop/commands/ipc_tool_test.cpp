// The mirrovane-ipc harness: one envelope per request line, over the same
// dispatcher and data root as the program.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json/reader.h"
#include "tests/desktop/commands/command_fixture.h"

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;
using mirrovane::testing::write_file;

// Runs the harness once through the shell, with a file of requests as its standard input, and
// checks the captured output answer by answer. One process serves the whole batch in order, so the
// settings saved by the first request show in the answer to the second. The output is split at
// newlines, with no extra empty line after the last one, so an answer's index is its request's
// position with the blank line left out.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // Without the npos case, end + 1 would wrap to 0 and the loop would start over on text
        // that lacks a final newline.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

using IpcHarnessTest = CommandTest;

TEST_F(IpcHarnessTest, AnswersEachRequestLineWithItsEnvelope) {
    const fs::path input = home_.root() / "requests.txt";
    const fs::path output = home_.root() / "answers.txt";
    write_file(input,
               "{\"cmd\":\"save_settings_cmd\",\"args\":{\"settings\":{\"defaultProfilesRoot\":\"/p\"}}}\n"
               "\n"
               "{\"cmd\":\"get_app_meta\",\"args\":{}}\n"
               "{\"cmd\":\"no_such_command\",\"args\":{}}\n"
               "{\"cmd\":\"list_groups_cmd\"}\n"
               "{\"cmd\":\"launch_clone_cmd\"}\n"
               "not json\n"
               // A repeated argument is refused as the program refuses it,
               // and a request is one command with one set of arguments.
               "{\"cmd\":\"get_storage_breakdown_cmd\",\"args\":{\"id\":\"a\",\"id\":\"b\"}}\n"
               "{\"cmd\":\"list_groups_cmd\",\"cmd\":\"list_groups_cmd\",\"args\":{}}\n"
               "{\"cmd\":\"launch_clone_cmd\",\"cmd\":\"stop_all_clones_cmd\"}\n"
               "{\"cmd\":\"get_storage_breakdown_cmd\",\"args\":{\"id\":\"a\"},\"args\":{}}\n"
               "{\"cmd\":\"get_storage_breakdown_cmd\",\"args\":{},\"args\":{\"id\":\"a\",\"id\":\"b\"}}\n");
    const std::string command =
        std::string("'") + MIRROVANE_IPC_PATH + "' < '" + input.string() + "' > '" + output.string() + "'";
    // Refused requests are answers like the others: the harness still exits with 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> answers = lines_of(read_file(output));
    // Twelve lines go in, and the blank one gets no answer.
    ASSERT_EQ(answers.size(), 11u) << read_file(output);
    EXPECT_TRUE(answers[0].starts_with(R"({"ok":true,"value":{"defaultProfilesRoot":"/p",)")) << answers[0];
    // The data root comes from the environment, as in the program.
    EXPECT_EQ(answers[1], R"({"ok":true,"value":{"version":"1.1.3","os":"linux","dataRoot":)" +
                              json_text(data_root().string()) + R"(,"defaultProfilesRoot":"/p"}})");
    EXPECT_EQ(answers[2], R"({"ok":false,"error":"Command no_such_command not found"})");
    // A request may leave out args when its command needs none.
    EXPECT_EQ(answers[3], R"({"ok":true,"value":[]})");
    // Here the missing args count as an empty set, so the complaint is about the absent id.
    EXPECT_EQ(
        answers[4],
        R"({"ok":false,"error":"invalid args `id` for command `launch_clone_cmd`: command launch_clone_cmd missing required key id"})");
    EXPECT_TRUE(answers[5].starts_with(R"({"ok":false,"error":"invalid request: )")) << answers[5];
    // A repeat inside args is blamed on the command's arguments; a repeated cmd or args, as below,
    // on the request itself.
    EXPECT_EQ(
        answers[6],
        R"({"ok":false,"error":"invalid args `id` for command `get_storage_breakdown_cmd`: duplicate field `id`"})");
    EXPECT_EQ(answers[7], R"({"ok":false,"error":"invalid request: duplicate field `cmd`"})");
    EXPECT_EQ(answers[8], R"({"ok":false,"error":"invalid request: duplicate field `cmd`"})") << "no Stop All";
    EXPECT_EQ(answers[9], R"({"ok":false,"error":"invalid request: duplicate field `args`"})");
    // The second args also repeats id, yet the error names args: the outer repeat is the one
    // reported.
    EXPECT_EQ(answers[10], R"({"ok":false,"error":"invalid request: duplicate field `args`"})");
    // The save reached the test's own data root, not just the harness's memory.
    EXPECT_TRUE(fs::exists(data_root() / "settings.json"));
}

}  // namespace
}  // namespace mirrovane::commands::testing
