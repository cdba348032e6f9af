// What every command shares: exact name matching, the argument readers and
// their texts, the envelope, and a bad argument never touching anything.

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/models/clone_instance_json.h"
#include "core/storage/clone_store.h"
#include "core/text/uuid.h"
#include "desktop/commands/base64.h"
#include "desktop/commands/command_support.h"
#include "tests/desktop/commands/command_fixture.h"
#include "tests/helpers/store_seed.h"

namespace mirrovane::commands::testing {
namespace {

// The id of the one clone that ArgumentTest stores. Rows use it where the id has to be valid, so
// that the failure comes from another argument.
constexpr std::string_view stored_id = "8d0f6f0e-3c59-4b1e-9a3e-5b2c2f1d9a10";

// Builds the whole expected text. For `id` of launch_clone_cmd it ends in "command
// launch_clone_cmd missing required key id", so the command and the key each appear twice.
std::string missing(std::string_view command, std::string_view key) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
           std::string(command) + " missing required key " + std::string(key);
}

// Has the same opening as missing(), but ends in the detail alone, without naming the command
// again.
std::string invalid(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

// Puts one clone into the store before each test. The base class is constructed first, so home_
// and data_root() can already be used in this constructor.
class ArgumentTest : public CommandTest {
protected:
    ArgumentTest() {
        CloneInstance clone;
        clone.id = parse_uuid(stored_id).value();
        clone.name = "Work";
        clone.sourceAppName = "Sample";
        clone.sourceAppPath = "/usr/bin/sample";
        // The directory is only named here and not created, which the storage breakdown test below
        // relies on.
        clone.profileDirectoryPath = (home_.root() / "profiles" / "Work").string();
        clone.createdAt = Timestamp{1700000000, 0};
        // An EXPECT and not an ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(mirrovane::testing::store_clones(data_root(), {clone}).has_value());
        stored_clone_ = clone;
    }

    // The stored clone in its command form without `key`.
    std::string clone_without(std::string_view key) const {
        // Goes through the real writer and parser, so the record follows the command form when
        // fields change. An empty key removes nothing and gives the complete clone, which the
        // resetData row needs to get past its first argument.
        json::Writer writer(json::Layout::Compact);
        clone_instance_to_json(stored_clone_, writer);
        json::Value value = json::parse_value(writer.text()).value();
        value.as_object().erase(std::string(key));
        return json::to_compact(value);
    }

    CloneInstance stored_clone_;
};

TEST_F(ArgumentTest, ABadArgumentFailsWithItsExactTextAndTouchesNothing) {
    const std::string id = json_text(stored_id);
    struct Row {
        std::string command;
        std::string arguments;
        std::string text;
    };
    const std::vector<Row> rows{
        // Missing keys, also when the body is no object at all.
        {"launch_clone_cmd", "{}", missing("launch_clone_cmd", "id")},
        {"stop_clone_cmd", "[]", missing("stop_clone_cmd", "id")},
        {"clean_cache_cmd", "null", missing("clean_cache_cmd", "id")},
        {"get_storage_breakdown_cmd", R"({"Id":"Work"})", missing("get_storage_breakdown_cmd", "id")},
        {"delete_clone_cmd", "{\"id\":" + id + "}", missing("delete_clone_cmd", "deleteProfileData")},
        {"export_clone_cmd", R"({"id":"Work"})", missing("export_clone_cmd", "outputZip")},
        {"update_and_rebuild_clone_cmd", R"({"resetData":true})", missing("update_and_rebuild_clone_cmd", "clone")},
        {"create_clone_cmd", R"({"batchCount":2})", missing("create_clone_cmd", "spec")},
        // Wrong kinds, null included, for texts and flags.
        {"launch_clone_cmd", R"({"id":7})",
         invalid("launch_clone_cmd", "id", "invalid type: integer `7`, expected a string")},
        {"launch_clone_cmd", R"({"id":null})",
         invalid("launch_clone_cmd", "id", "invalid type: null, expected a string")},
        {"pin_clone_cmd", R"({"id":true})",
         invalid("pin_clone_cmd", "id", "invalid type: boolean `true`, expected a string")},
        {"unpin_clone_cmd", R"({"id":["Work"]})",
         invalid("unpin_clone_cmd", "id", "invalid type: sequence, expected a string")},
        {"preview_launch_command_cmd", R"({"id":{}})",
         invalid("preview_launch_command_cmd", "id", "invalid type: map, expected a string")},
        {"open_path_in_os", R"({"path":null})",
         invalid("open_path_in_os", "path", "invalid type: null, expected a string")},
        {"import_clone_cmd", R"({"archiveZip":false})",
         invalid("import_clone_cmd", "archiveZip", "invalid type: boolean `false`, expected a string")},
        {"duplicate_clone_cmd", "{\"id\":" + id + ",\"copyData\":\"true\"}",
         invalid("duplicate_clone_cmd", "copyData", "invalid type: string \"true\", expected a boolean")},
        {"delete_clone_cmd", "{\"id\":" + id + ",\"deleteProfileData\":1}",
         invalid("delete_clone_cmd", "deleteProfileData", "invalid type: integer `1`, expected a boolean")},
        {"update_and_rebuild_clone_cmd", R"({"clone":)" + clone_without("") + R"(,"resetData":null})",
         invalid("update_and_rebuild_clone_cmd", "resetData", "invalid type: null, expected a boolean")},
        // A repeated key: the tree would keep its last value, so the call is
        // refused before anything is read, a repeat inside a record as well.
        {"delete_clone_cmd", "{\"id\":" + id + ",\"deleteProfileData\":false,\"deleteProfileData\":true}",
         invalid("delete_clone_cmd", "deleteProfileData", "duplicate field `deleteProfileData`")},
        {"delete_clone_cmd", "{\"id\":\"Work\",\"id\":" + id + ",\"deleteProfileData\":false}",
         invalid("delete_clone_cmd", "id", "duplicate field `id`")},
        {"update_and_rebuild_clone_cmd",
         R"({"resetData":false,"clone":)" + clone_without("name").insert(1, R"("name":"A","name":"B",)") + "}",
         invalid("update_and_rebuild_clone_cmd", "clone", "duplicate field `name`")},
        // Paths that no system call could take whole, refused before the
        // clone is looked up or anything is written.
        {"export_clone_cmd", R"({"id":"Work","outputZip":""})",
         invalid("export_clone_cmd", "outputZip", "the path is empty")},
        {"export_clone_cmd", R"({"id":"Work","outputZip":"out.zip\u0000.part"})",
         invalid("export_clone_cmd", "outputZip", "the path holds a NUL byte")},
        {"import_clone_cmd", R"({"archiveZip":"  "})", invalid("import_clone_cmd", "archiveZip", "the path is empty")},
        // The second argument is read before the id is parsed.
        {"duplicate_clone_cmd", R"({"id":"Work","copyData":"yes"})",
         invalid("duplicate_clone_cmd", "copyData", "invalid type: string \"yes\", expected a boolean")},
        // Ids that must be UUIDs: the parser's message alone.
        {"duplicate_clone_cmd", R"({"id":"Work","copyData":true})", parse_uuid("Work").error()},
        {"delete_clone_cmd", R"({"id":"","deleteProfileData":false})", parse_uuid("").error()},
        {"delete_group_cmd", R"({"id":"nope"})", parse_uuid("nope").error()},
        {"launch_group_cmd", R"({"id":"8d0f6f0e-3c59"})", parse_uuid("8d0f6f0e-3c59").error()},
        {"launch_group_cmd", R"({"id":5})",
         invalid("launch_group_cmd", "id", "invalid type: integer `5`, expected a string")},
        // Records: the reader's message is the detail.
        {"update_and_rebuild_clone_cmd", R"({"clone":)" + clone_without("createdAt") + R"(,"resetData":false})",
         invalid("update_and_rebuild_clone_cmd", "clone", "missing field `createdAt`")},
        {"save_settings_cmd", R"({"settings":{}})",
         invalid("save_settings_cmd", "settings", "missing field `defaultProfilesRoot`")},
        {"save_settings_cmd", R"({"settings":{"defaultProfilesRoot":"/p","language":null}})",
         invalid("save_settings_cmd", "settings", "invalid type: null, expected a string")},
        {"save_settings_cmd", R"({"settings":[]})",
         invalid("save_settings_cmd", "settings", "invalid length 0, expected struct CloneSettings with 5 elements")},
        {"save_group_cmd", R"({"group":{"name":"G","cloneIds":[],"launchDelayMs":0,"id":)" + id + "}}",
         invalid("save_group_cmd", "group", "missing field `colorHex`")},
        {"save_group_cmd", R"({"group":{"id":"bad","name":"G"}})",
         invalid("save_group_cmd", "group", "UUID parsing failed: " + parse_uuid("bad").error())},
        {"save_group_cmd", R"({"group":{"launchDelayMs":-1}})",
         invalid("save_group_cmd", "group", "invalid value: integer `-1`, expected u64")},
        {"save_group_cmd", R"({"group":{"launchDelayMs":400.0}})",
         invalid("save_group_cmd", "group", "invalid type: floating point `400.0`, expected u64")},
        {"create_clone_cmd", R"({"spec":{"name":"A"}})", invalid("create_clone_cmd", "spec", "missing field `kind`")},
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance"}})",
         invalid("create_clone_cmd", "spec", "missing field `name`")},
        {"create_clone_cmd", R"({"spec":["appInstance"]})",
         invalid("create_clone_cmd", "spec", "invalid length 1, expected struct CloneCreateSpec with 20 elements")},
        {"create_clone_cmd", R"({"spec":null})",
         invalid("create_clone_cmd", "spec", "invalid type: null, expected struct CloneCreateSpec")},
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A","webUrl":1,"customArguments":2}})",
         invalid("create_clone_cmd", "spec", "invalid type: integer `2`, expected a sequence")},
        // An error in the request wins over one in the count.
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance"},"batchCount":-1})",
         invalid("create_clone_cmd", "spec", "missing field `name`")},
        // The count's edges.
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A"},"batchCount":256})",
         invalid("create_clone_cmd", "batchCount", "invalid value: integer `256`, expected u8")},
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A"},"batchCount":-1})",
         invalid("create_clone_cmd", "batchCount", "invalid value: integer `-1`, expected u8")},
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A"},"batchCount":2.0})",
         invalid("create_clone_cmd", "batchCount", "invalid type: floating point `2.0`, expected u8")},
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A"},"batchCount":"3"})",
         invalid("create_clone_cmd", "batchCount", "invalid type: string \"3\", expected u8")},
        {"create_clone_cmd", R"({"spec":{"kind":"appInstance","name":"A"},"batchCount":false})",
         invalid("create_clone_cmd", "batchCount", "invalid type: boolean `false`, expected u8")},
    };
    const auto before = snapshot_tree(home_.root());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " " + row.arguments);
        EXPECT_EQ(fails(row.command, row.arguments), row.text);
    }
    EXPECT_EQ(snapshot_tree(home_.root()), before);
}

TEST_F(ArgumentTest, NamesMatchExactlyAndUnknownOnesAreLeftToTheCaller) {
    const json::Value empty{json::Object{}};
    // Each name is a near miss: a trailing space, the wrong case, nothing at all, a mere beginning
    // of a real name, and a real name with a newline after it.
    for (std::string_view name : {"get_app_meta ", "GET_APP_META", "", "get_app", "list_groups_cmd\n"}) {
        SCOPED_TRACE(std::string(name));
        // An unknown name gives no answer at all, which differs from an answer that carries an
        // error. Only dispatch_to_envelope turns it into the "not found" text.
        EXPECT_FALSE(dispatch_command(name, empty).has_value());
        // The name is repeated unchanged inside the message and escaped as JSON, so the newline of
        // the last name appears as \n in the envelope.
        EXPECT_EQ(dispatch_to_envelope(name, empty),
                  R"({"ok":false,"error":)" + json_text("Command " + std::string(name) + " not found") + "}");
    }
    // The counterpart: the exact name is found, so the refusals above come from the spelling and
    // not from the empty body.
    EXPECT_TRUE(dispatch_command("get_app_meta", empty).has_value());
}

// The dispatcher's table is the list of keys the page must send, so a reader
// that asks for a key its entry leaves out fails even when the key is there.
TEST(CommandArgumentsTable, AKeyOutsideTheEntryIsRefusedEvenWhenSent) {
    // The body holds all three keys with fitting values, so the refusals below can come only from
    // the list of declared keys.
    const json::Value body = json::parse_value(R"({"id":"Work","copyData":true,"batchCount":2})").value();
    const CommandArguments arguments("duplicate_clone_cmd", ArgumentKeys{"id"}, body);
    EXPECT_EQ(arguments.text("id").value(), "Work");
    const std::string refused =
        "invalid args `copyData` for command `duplicate_clone_cmd`: command duplicate_clone_cmd "
        "reads a key its table entry does not declare";
    // The text differs from that of a missing key, so a gap in the table is not mistaken for a
    // page that forgot to send something.
    EXPECT_EQ(arguments.flag("copyData").error().text, refused);
    EXPECT_FALSE(arguments.small_count("batchCount").has_value());
    // With no keys declared even the empty key is refused.
    EXPECT_FALSE(CommandArguments("get_app_meta", ArgumentKeys{}, body).text("").has_value());
}

TEST_F(ArgumentTest, ExtraKeysAreIgnoredAndCommandsWithoutArgumentsTakeAnyBody) {
    for (std::string_view body : {"null", "\"text\"", "[1,2]", R"({"id":5})"}) {
        SCOPED_TRACE(std::string(body));
        EXPECT_EQ(answer("list_groups_cmd", body), "[]");
    }
    const json::Value breakdown =
        ok("get_storage_breakdown_cmd", R"({"id":"Work","copyData":"x","extra":[null],"extra":{"a":1,"a":2}})");
    EXPECT_FALSE(at(breakdown, "profileExists").as_bool());
}

TEST_F(ArgumentTest, ACoreFailureAnswersTheCoreMessage) {
    // The spaces around the name are gone from the message, so it shows the trimmed text and not
    // the argument as sent.
    EXPECT_EQ(fails("get_storage_breakdown_cmd", R"({"id":"  Nobody "})"), "No clone matched 'Nobody'");
    // Well formed and equal to the stored id except for the last group, so a match on the
    // beginning alone would wrongly find the clone.
    EXPECT_EQ(fails("launch_clone_cmd", R"({"id":"8d0f6f0e-3c59-4b1e-9a3e-000000000000"})"),
              "No clone matched '8d0f6f0e-3c59-4b1e-9a3e-000000000000'");
}

TEST(AnswerEnvelope, CarriesTheValueOrTheEscapedErrorCompactly) {
    // The value is already JSON and goes in as it is, without quotes around it. An error is plain
    // text and is written as a JSON string, so its quote, newline and backslash come out escaped.
    EXPECT_EQ(answer_envelope(CommandAnswer{true, R"({"a":[1,null]})"}), R"({"ok":true,"value":{"a":[1,null]}})");
    EXPECT_EQ(answer_envelope(CommandAnswer{true, "null"}), R"({"ok":true,"value":null})");
    EXPECT_EQ(answer_envelope(CommandAnswer{false, "say \"no\"\n\\"}), R"({"ok":false,"error":"say \"no\"\n\\"})");
    // The envelope made in the answer's own text is the same text.
    for (const CommandAnswer& answer : {CommandAnswer{true, "null"}, CommandAnswer{true, std::string(100000, '1')},
                                        CommandAnswer{false, "say \"no\""}}) {
        // The copy is given away while the original stays whole for the second call, so the two
        // forms can be compared. The value of 100000 digits makes the rvalue form handle a text
        // far too long for a string's inline storage.
        CommandAnswer moved = answer;
        EXPECT_EQ(answer_envelope(std::move(moved)), answer_envelope(answer));
    }
}

TEST(Base64, EncodesByTheStandardAlphabetWithPadding) {
    const struct {
        // The last row gives its length explicitly, because a plain literal would end at its first
        // zero byte. Its text contains both "+" and "/", the two characters in which the standard
        // alphabet differs from the URL-safe one.
        std::string bytes;
        std::string text;
    } rows[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xff\xfe\x3e\x3f", 5), "AP/+Pj8="},
    };
    for (const auto& row : rows) EXPECT_EQ(base64_encode(row.bytes), row.text) << row.text;

    // Every byte value in every position of a group, and every length of
    // the last group, against a plain bit-by-bit encoding.
    const auto plain = [](std::string_view bytes) {
        constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        // Each step takes six bits, the amount one character carries, and starts where the step
        // before ended, whatever the byte borders.
        for (std::size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
            unsigned value = 0;
            for (std::size_t offset = 0; offset < 6; ++offset) {
                const std::size_t at = bit + offset;
                // Bits past the end count as zero. The single byte "f" is 01100110, so the first
                // group is 011001 or 25, "Z", and the second is 10 filled up to 100000 or 32, "g";
                // two padding signs complete "Zg==".
                const bool set =
                    at < bytes.size() * 8 && (static_cast<unsigned char>(bytes[at / 8]) >> (7 - at % 8) & 1) != 0;
                value = value << 1 | (set ? 1u : 0u);
            }
            text += alphabet[value];
        }
        while (text.size() % 4 != 0) text += '=';
        return text;
    };
    std::string all_bytes;
    for (int round = 0; round < 3; ++round)
        for (int byte = 0; byte < 256; ++byte) all_bytes += static_cast<char>(byte + round);
    // The lengths run from 765 to 768, so the last group is in turn full, one byte, two bytes and
    // full again.
    for (std::size_t length = all_bytes.size() - 3; length <= all_bytes.size(); ++length) {
        const std::string_view bytes = std::string_view(all_bytes).substr(0, length);
        // Starts with text already in it, so the check also shows that base64_append adds to the
        // string and does not replace it.
        std::string appended = "data:";
        base64_append(appended, bytes);
        EXPECT_EQ(appended, "data:" + plain(bytes)) << length;
        // The length is worked out from the byte count alone and includes the padding: 765 bytes
        // give 1020 characters, and 766 to 768 bytes each give 1024.
        EXPECT_EQ(base64_length(length), plain(bytes).size());
    }
}

}  // namespace
}  // namespace mirrovane::commands::testing
