// The manifest record's JSON forms: the stored layout with its key order and
// nesting, reading back, and the reading errors with their places.

#include "core/storage/clone_archive_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/reader.h"
#include "core/models/clone_instance_json.h"
#include "core/text/uuid.h"

namespace mirrovane {
namespace {

// The format version is left at its default, which the layout test below expects to be 1. A change
// of that default shows up there.
CloneArchiveManifest sample_manifest() {
    CloneArchiveManifest manifest;
    // The second number counts nanoseconds and is written with nine digits, so the trailing zeros
    // of .123456700 have to survive.
    manifest.exportedAt = Timestamp{1740824430, 123456700};
    manifest.sourceOs = "windows";
    manifest.clone.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
    manifest.clone.name = "Work";
    manifest.clone.createdAt = Timestamp{1700000000, 0};
    return manifest;
}

TEST(CloneArchiveManifestJson, IsWrittenInTheStoredLayoutWithTheCloneNested) {
    const std::string text = clone_archive_manifest_text(sample_manifest());
    EXPECT_TRUE(
        text.starts_with("{\n  \"formatVersion\": 1,\n  \"exportedAt\": \"2025-03-01T10:20:30.123456700Z\",\n"
                         "  \"sourceOs\": \"windows\",\n  \"clone\": {\n    \"id\": "
                         "\"1a2b3c4d-0000-4000-8000-000000000001\",\n    \"name\": \"Work\",\n"))
        << text;
    // The launch count closes the nested clone and no line break follows the last brace. The line
    // numbers expected in the import tests rest on that ending.
    EXPECT_TRUE(text.ends_with("\n    \"launchCount\": 0\n  }\n}")) << text;

    const auto read = read_clone_archive_manifest(text);
    ASSERT_TRUE(read) << json_error_description(read.error());
    EXPECT_EQ(*read, sample_manifest());

    // The record can also be built from a value that is already parsed. Both ways have to give the
    // same manifest.
    const auto value = json::parse_value(text);
    ASSERT_TRUE(value);
    const auto from_value = clone_archive_manifest_from_value(*value);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, sample_manifest());
}

TEST(CloneArchiveManifestJson, ReadingErrorsNameTheFaultAndItsPlace) {
    const std::string clone = json::write_document(sample_manifest().clone, json::Layout::Compact);
    struct Case {
        std::string text;
        std::string message;
    };
    // The array form takes the fields by position. 4294967295 is the largest value that fits 32
    // bits, and the next one is refused rather than wrapped to 0. In the row without sourceOs, 68
    // characters come before the clone, so the closing brace is at column 69 plus its length. For
    // "{} x" the missing field is reported first, before the trailing text is reached.
    const std::vector<Case> cases{
        {"[1, \"2025-03-01T10:20:30Z\", \"linux\", " + clone + "]", ""},
        {"{\"formatVersion\": 4294967295, \"exportedAt\": \"2025-03-01T11:20:30+01:00\", \"sourceOs\": \"\", \"clone\": " +
             clone + ", \"extra\": null}",
         ""},
        {"{\"formatVersion\": 4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
        {"{\"formatVersion\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {"{\"formatVersion\": 1, \"exportedAt\": \"yesterday\"}",
         "input contains invalid characters at line 1 column 46"},
        {"{\"formatVersion\": 1, \"exportedAt\": \"2025-03-01T10:20:30Z\", \"sourceOs\": 3}",
         "invalid type: integer `3`, expected a string at line 1 column 72"},
        {"{\"formatVersion\": 1, \"exportedAt\": \"2025-03-01T10:20:30Z\", \"clone\": " + clone + "}",
         "missing field `sourceOs` at line 1 column " + std::to_string(69 + clone.size())},
        {"[1]", "invalid length 1, expected struct CloneArchiveManifest with 4 elements at line 1 column 3"},
        {"\"manifest\"", "invalid type: string \"manifest\", expected struct CloneArchiveManifest at line 1 column 10"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "missing field `formatVersion` at line 1 column 2"},
    };
    // The text itself serves as the trace, since the rows carry no names. An empty message stands
    // for a text that has to be read without an error.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        const auto read = read_clone_archive_manifest(row.text);
        if (row.message.empty()) {
            EXPECT_TRUE(read) << json_error_description(read.error());
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(json_error_description(read.error()), row.message);
        }
    }
}

}  // namespace
}  // namespace mirrovane
