/*
 * Checks the conversion between UUID text and bytes in both directions, then the generator on top
 * of it. Accepted spellings are parsed and written back to one lower-case form, while rejected
 * ones must yield an exact error message. The generated ids go through the same writer and parser,
 * so the last test relies on what the first establishes.
 */
#include "core/text/uuid.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

constexpr const char* canonical = "3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b";

TEST(UuidText, EveryReadFormGivesTheSameIdWrittenInLowerCase) {
    const char* forms[] = {
        "3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b",
        "3F2A9C1E-0B4D-4E6F-8A1B-2C3D4E5F6A7B",
        "3F2a9C1e-0B4d-4E6f-8A1b-2C3d4E5f6A7b",
        "3f2a9c1e0b4d4e6f8a1b2c3d4e5f6a7b",
        "3F2a9C1e0B4d4E6f8A1b2C3d4E5f6A7b",
        "{3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b}",
        "{3F2A9C1E-0B4D-4E6F-8A1B-2C3D4E5F6A7B}",
        "urn:uuid:3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b",
        "urn:uuid:3F2A9C1E-0B4D-4E6F-8A1B-2C3D4E5F6A7B",
    };
    for (const char* form : forms) {
        const auto id = parse_uuid(form);
        // The loop dereferences the result next, so a failed parse has to end the test here.
        ASSERT_TRUE(id) << form << ": " << id.error();
        EXPECT_EQ(uuid_to_string(*id), canonical) << form;
    }
    // Bytes follow text order: the leading pair `3f` is byte 0 and the closing pair `7b` is byte
    // 15.
    EXPECT_EQ(parse_uuid(canonical)->bytes[0], 0x3f);
    EXPECT_EQ(parse_uuid(canonical)->bytes[15], 0x7b);
}

TEST(UuidText, MalformedTextsNameTheirFault) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Positions start at 1 and include any wrapper: the 9 characters of `urn:uuid:` plus 36 put
    // the last digit at 45. A text with several faults reports one: the space case also has only
    // four groups, yet the character is named, and a wrong group count wins over a wrong group
    // length.
    const Case cases[] = {
        {"", "invalid length: found 0"},
        {"abc", "invalid length: found 3"},
        {"3f2a9c1e0b4d4e6f8a1b2c3d4e5f6a7", "invalid length: found 31"},
        {"3f2a9c1e0b4d4e6f8a1b2c3d4e5f6a7b0", "invalid length: found 33"},
        {"3f2a9c1g-0b4d-4e6f-8a1b-2c3d4e5f6a7b", "invalid character: found `g` at 8"},
        {"3f2a9c1e 0b4d-4e6f-8a1b-2c3d4e5f6a7b", "invalid character: found ` ` at 9"},
        // Positions count characters of the whole text, not bytes.
        {"3f2a9c1é-0b4d-4e6f-8a1b-2c3d4e5f6a7b", "invalid character: found `é` at 8"},
        {"{3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7x}", "invalid character: found `x` at 37"},
        {"urn:uuid:3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7x", "invalid character: found `x` at 45"},
        // The prefix is lower case only.
        {"URN:UUID:3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b", "invalid character: found `U` at 1"},
        {"3f2a9c1e-0b4d-4e6f-8a1b2c3d4e5f6a7b", "invalid group count: expected 5, found 4"},
        {"3f2a9c1e-0b4d-4e6f-8a1b-2c3d-4e5f6a7b", "invalid group count: expected 5, found 6"},
        {"3f2a9c1-e0b4d-4e6f-8a1b-2c3d4e5f6a7b", "invalid group length in group 1: expected 8, found 7"},
        {"3f2a9c1e-0b4d-4e6f8-a1b-2c3d4e5f6a7b", "invalid group length in group 3: expected 4, found 5"},
        {"3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b0", "invalid group length in group 5: expected 12, found 13"},
        // Braces and the prefix only wrap the hyphenated form.
        {"{3f2a9c1e0b4d4e6f8a1b2c3d4e5f6a7b}", "invalid group count: expected 5, found 1"},
        {"urn:uuid:3f2a9c1e0b4d4e6f8a1b2c3d4e5f6a7b", "invalid group count: expected 5, found 1"},
        {"{3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b", "failed to parse a UUID"},
        {"{", "failed to parse a UUID"},
        {"3f2a9c1e-0b4d-4e6f-8a1b-2c3d4e5f6a7b}", "invalid character: found `}` at 37"},
    };
    for (const Case& c : cases) {
        const auto id = parse_uuid(c.text);
        ASSERT_FALSE(id) << c.text;
        EXPECT_EQ(id.error(), c.reason) << c.text;
    }
}

TEST(UuidVersion4, CarriesVersionAndVariantAndDiffersEachTime) {
    testing::TempHome home;
    std::set<std::string> seen;
    for (int round = 0; round < 64; ++round) {
        const Uuid id = uuid_v4();
        const std::string text = uuid_to_string(id);
        // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version digit.
        EXPECT_EQ(text[14], '4') << text;
        // Index 19 opens the fourth group; its top two bits are 10, which leaves only 8, 9, a or
        // b.
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(parse_uuid(text).value(), id);
        seen.insert(text);
    }
    // The set drops duplicates, so one repeated id would leave fewer than 64.
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace mirrovane
