// The process-id record: its file place, its stored text and what reads back.

#include "core/launcher/pid_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

// The exact text that sample() must be stored as, and the text it must be read back from, so
// writer and reader are held to one layout. The profile path carries backslashes and quotes to
// exercise escaping in both directions. The text ends in a line break and a closing brace with
// nothing after them, which the test of earlier processes relies on when it cuts the end off.
const char* const stored_text =
    "{\n"
    "  \"pid\": 4242,\n"
    "  \"startedAt\": \"2025-03-01T10:20:30.123456789Z\",\n"
    "  \"profilePath\": \"C:\\\\Users\\\\person \\\"quoted\\\"\",\n"
    "  \"executable\": \"/usr/bin/tool\"\n"
    "}";

// The record behind stored_text: a value changed here must be changed there too. Its last member,
// the list of earlier processes, is empty, and so the stored text has four keys and no fifth.
PidRecord sample() {
    return PidRecord{4242,
                     parse_rfc3339("2025-03-01T10:20:30.123456789Z").value(),
                     "C:\\Users\\person \"quoted\"",
                     "/usr/bin/tool",
                     {}};
}

TEST(PidRecordTest, IsStoredInTheTwoSpaceLayoutAndReadsBack) {
    EXPECT_EQ(pid_record_to_json(sample()), stored_text);
    const Result<PidRecord> read = pid_record_from_json(stored_text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, sample());
}

TEST(PidRecordTest, EarlierProcessesStillRunningAreStoredAfterTheFourKeys) {
    PidRecord record = sample();
    // The second id is the largest that 32 bits hold, so a writer or reader that went through a
    // signed number would show here.
    record.earlierProcesses = {{17, parse_rfc3339("2025-03-01T09:00:00Z").value()},
                               {4294967295u, parse_rfc3339("2025-03-01T10:00:00.5Z").value()}};
    const std::string text = pid_record_to_json(record);
    // Cutting two characters drops the final line break and brace, which leaves the text right
    // after the fourth value, so the fifth key can follow a comma. A fraction given as .5 is
    // expected back as .500, and a whole second without any fraction.
    EXPECT_EQ(text, std::string(stored_text, std::string_view(stored_text).size() - 2) +
                        ",\n"
                        "  \"earlierProcesses\": [\n"
                        "    {\n"
                        "      \"pid\": 17,\n"
                        "      \"startedAt\": \"2025-03-01T09:00:00Z\"\n"
                        "    },\n"
                        "    {\n"
                        "      \"pid\": 4294967295,\n"
                        "      \"startedAt\": \"2025-03-01T10:00:00.500Z\"\n"
                        "    }\n"
                        "  ]\n"
                        "}");
    EXPECT_EQ(pid_record_from_json(text).value(), record);
}

TEST(PidRecordTest, ReadsOnlyWholeWellFormedRecords) {
    // The quotes are part of the string, so it can be spliced into the JSON texts below as a
    // complete value.
    const std::string time = "\"2025-03-01T10:20:30Z\"";
    struct ReadCase {
        std::string text;
        bool readable;
    };
    // An object may have its keys in any order and unknown ones among them. An array gives the
    // same values by position: id, start, profile path, executable, then optionally the earlier
    // processes. Refused are a repeated key, an id outside 0 to 4294967295, a missing or surplus
    // element, and anything but JSON white space after the end, which a form feed is not.
    const std::vector<ReadCase> cases{
        {"{\"executable\":\"e\",\"profilePath\":\"p\",\"startedAt\":" + time + ",\"pid\":7}", true},
        {"{\"pid\":7,\"extra\":[1,{\"x\":null}],\"startedAt\":" + time + ",\"profilePath\":\"p\",\"executable\":\"e\"}",
         true},
        {"[4294967295," + time + ",\"p\",\"e\"]", true},
        {" \t\r\n[0," + time + ",\"p\",\"e\"] \r\n\t", true},
        {"{\"pid\":7,\"pid\":8,\"startedAt\":" + time + ",\"profilePath\":\"p\",\"executable\":\"e\"}", false},
        {"{\"pid\":-1,\"startedAt\":" + time + ",\"profilePath\":\"p\",\"executable\":\"e\"}", false},
        {"[4294967296," + time + ",\"p\",\"e\"]", false},
        {"[7," + time + ",\"p\",\"e\"] x", false},
        {"[7," + time + ",\"p\",\"e\"]\f", false},
        {"[7," + time + ",\"p\"]", false},
        {"[7," + time + ",\"p\",\"e\",\"more\"]", false},
        {"{\"pid\":7,\"startedAt\":" + time + ",\"profilePath\":\"p\"}", false},
        {"{\"pid\":7,\"startedAt\":\"yesterday\",\"profilePath\":\"p\",\"executable\":\"e\"}", false},
        {"{\"pid\":\"7\",\"startedAt\":" + time + ",\"profilePath\":\"p\",\"executable\":\"e\"}", false},
        {"[7," + time + ",\"p\",\"e\",[]]", true},
        {"[7," + time + ",\"p\",\"e\",[[8," + time + "],{\"startedAt\":" + time + ",\"pid\":9}]]", true},
        {"{\"pid\":7,\"startedAt\":" + time + ",\"profilePath\":\"p\",\"executable\":\"e\",\"earlierProcesses\":null}",
         false},
        {"[7," + time + ",\"p\",\"e\",[{\"pid\":8}]]", false},
        {"[7," + time + ",\"p\",\"e\",[[-8," + time + "]]]", false},
        {"[7," + time + ",\"p\",\"e\",[],[]]", false},
        {"[7," + time + ",\"p\",\"e\"", false},
        {"", false},
    };
    for (const ReadCase& row : cases) EXPECT_EQ(pid_record_from_json(row.text).has_value(), row.readable) << row.text;
}

TEST(PidRecordTest, LivesInThePrivateRuntimeFolderElseInTheUsersOwnCache) {
    testing::TempHome home;
    CloneInstance clone;
    clone.id = parse_uuid("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9").value();
    // The id is parsed from capitals, yet the file name is expected in lower case.
    const std::string file = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.json";
    EXPECT_EQ(pid_record_path(clone), home.runtime_dir() / "mirrovane-runtime" / file);
    // Never a fixed name in the shared temporary folder, which another user
    // could make first.
    for (const std::optional<std::string>& unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                                       std::optional<std::string>("relative/runtime")}) {
        // Unset, empty and relative values must all count as no folder. The runtime folder goes
        // first, then the cache folder, so each fallback is seen by itself.
        home.environment().set("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(pid_record_path(clone), home.cache_home() / "mirrovane-runtime" / file);
        home.environment().set("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(pid_record_path(clone), home.home() / ".cache/mirrovane-runtime" / file);
        // Put back so that the next round again starts with a usable cache folder and tests the
        // first fallback before the second.
        home.environment().set("XDG_CACHE_HOME", home.cache_home().string());
    }
}

}  // namespace
}  // namespace mirrovane::launcher
