// The writer: both layouts, string escapes and the shortest number forms.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "core/json/number_text.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::json {
namespace {

// As a fixture, it is built anew for each TEST_F, and the temporary home lives exactly as long as
// that one test.
class JsonWriter : public ::testing::Test {
protected:
    testing::TempHome home;
};

// The two overloads keep a float from being widened on the way. As a double, 0.8f would need the
// digits 0.800000011920929 instead of 0.8.
std::string shortest(double value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

std::string shortest(float value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

// The switch to exponent form depends on the type. Among these samples a float stays plain at
// 0.000001 and turns at 1e-7, while a double already turns at 1e-6. At the large end a float is
// plain with 13 integer digits and turns at 14; a double is plain with 16 and turns at 1e16.
TEST_F(JsonWriter, NumbersTakeTheirShortestFormAndKeepAFraction) {
    EXPECT_EQ(shortest(0.8f), "0.8");
    EXPECT_EQ(shortest(1.0f), "1.0");
    EXPECT_EQ(shortest(-0.0f), "-0.0");
    EXPECT_EQ(shortest(0.000001f), "0.000001");
    EXPECT_EQ(shortest(1e-7f), "1e-7");
    // Digits beyond those needed to identify the float are filled with zeros, so the text is not
    // the number written in the source.
    EXPECT_EQ(shortest(1234567890123.0f), "1234568000000.0");
    EXPECT_EQ(shortest(12345678901234.0f), "1.2345679e13");
    EXPECT_EQ(shortest(FLT_MAX), "3.4028235e38");
    EXPECT_EQ(shortest(0.0001), "0.0001");
    EXPECT_EQ(shortest(0.00001), "0.00001");
    EXPECT_EQ(shortest(0.000001), "1e-6");
    EXPECT_EQ(shortest(1234.5), "1234.5");
    EXPECT_EQ(shortest(1234567890123456.0), "1234567890123456.0");
    EXPECT_EQ(shortest(1e16), "1e16");
    EXPECT_EQ(shortest(1.5e300), "1.5e300");
    EXPECT_EQ(shortest(5e-324), "5e-324");
}

TEST_F(JsonWriter, EveryFloatTextReadsBackAsTheSameFloat) {
    // Includes values below FLT_MIN, which have fewer significant bits, and 16777217, which a
    // float can't hold and the literal has already rounded to 16777216.
    const float samples[] = {0.8f, 0.1f, 1.0f / 3.0f, 1e-38f, FLT_MIN, FLT_MAX, 16777217.0f, 3.0e-45f, 123.456f};
    for (float sample : samples) {
        const std::string text = shortest(sample);
        auto value = parse_value(text);
        ASSERT_TRUE(value) << text;
        // The reader yields a double, so the text is rounded twice on its way back to a float and
        // must still land on the same one.
        EXPECT_EQ(static_cast<float>(value->as_number().as_double()), sample) << text;
    }
}

TEST_F(JsonWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    std::string out;
    append_escaped_string(out, "q\"b\\ \b\f\n\r\t\x01\x1f\x7f/ \xe2\x80\x94 \xc4\xb1");
    EXPECT_EQ(out, "\"q\\\"b\\\\ \\b\\f\\n\\r\\t\\u0001\\u001f\x7f/ \xe2\x80\x94 \xc4\xb1\"");
    out.clear();
    // The explicit length keeps the bytes after the zero; without it the string would end at "a".
    append_escaped_string(out, std::string("a\0b", 3));
    EXPECT_EQ(out, "\"a\\u0000b\"");
    // Plain runs are copied a word at a time: a byte to escape is found in
    // any place of a word, and the bytes next to it are kept.
    const std::pair<std::string, std::string> stops[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1f", "\\u001f"}, {"\x7f", "\x7f"}, {"\xc4\xb1", "\xc4\xb1"},
    };
    for (const auto& [raw, escaped] : stops) {
        for (std::size_t shift = 0; shift <= 9; ++shift) {
            const std::string before(shift, 'a');
            const std::string after(12 - shift, 'b');
            out.clear();
            // The raw text is repeated at the very end, so a byte to escape is also met in the
            // last, possibly partial, word.
            append_escaped_string(out, before + raw + after + raw);
            EXPECT_EQ(out, "\"" + before + escaped + after + escaped + "\"") << shift;
        }
    }
}

TEST_F(JsonWriter, StoredLayoutIndentsTwoSpacesPerLevelAndCompactHasNoWhitespace) {
    auto value = parse_value(R"([{"a":[],"b":{},"c":[1,{"d":null}],"e":-3,"f":0.5}])");
    ASSERT_TRUE(value);
    // Empty containers stay on one line even when nested, and no newline follows the final
    // bracket.
    EXPECT_EQ(to_stored(*value),
              "[\n"
              "  {\n"
              "    \"a\": [],\n"
              "    \"b\": {},\n"
              "    \"c\": [\n"
              "      1,\n"
              "      {\n"
              "        \"d\": null\n"
              "      }\n"
              "    ],\n"
              "    \"e\": -3,\n"
              "    \"f\": 0.5\n"
              "  }\n"
              "]");
    EXPECT_EQ(to_compact(*value), R"([{"a":[],"b":{},"c":[1,{"d":null}],"e":-3,"f":0.5}])");
    EXPECT_EQ(to_stored(Value(Array{})), "[]");
}

TEST_F(JsonWriter, WritesIntegerExtremesInFull) {
    Writer writer;
    writer.begin_array();
    writer.unsigned_integer(UINT64_MAX);
    writer.signed_integer(INT64_MIN);
    writer.unsigned_integer(0);
    // JSON has no notation for NaN, so it is written as null and the array keeps its element
    // count.
    writer.float32(std::nanf(""));
    writer.end_array();
    EXPECT_EQ(writer.text(), "[18446744073709551615,-9223372036854775808,0,null]");
}

}  // namespace
}  // namespace mirrovane::json
