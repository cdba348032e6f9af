// The text reader: syntax messages and the exact place each one is reported,
// numbers, strings and escapes, nesting limits, and the value tree it builds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/messages.h"
#include "core/json/reader.h"
#include "core/json/value.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::json {
namespace {

class JsonReader : public ::testing::Test {
protected:
    testing::TempHome home;
};

// Success gives the word "parsed" instead of touching the error of a result that has none, so a
// text that is wrongly accepted shows up as an ordinary mismatch.
std::string parse_error(std::string_view text) {
    auto value = parse_value(text);
    if (value) return "parsed";
    return json_error_description(value.error());
}

struct ErrorCase {
    std::string text;
    std::string expected;
};

// Columns count bytes from 1 within the line, and a fault is placed at the byte that caused it: in
// "[1 2]" the 2 is byte 4. At the end of input the column is the number of bytes read on that
// line, so empty text reports column 0. A newline starts the count again, and a byte order mark is
// not skipped but refused as the first byte of a value.
TEST_F(JsonReader, SyntaxErrorsNameTheFaultAndWhereReadingStopped) {
    const ErrorCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"\n\n  x", "expected value at line 3 column 3"},
        {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
        {"{\"a\":\n  [1,\n   2,\n  }", "expected value at line 4 column 3"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.text;
}

// A number that breaks off is an end-of-input fault, while a wrong byte inside it is an invalid
// number at that byte. A value too large for a double is reported at its last digit: "[-1e999]"
// gives column 7, before the bracket.
TEST_F(JsonReader, NumberFaultsAndRange) {
    const ErrorCase cases[] = {
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[-1e999]", "number out of range at line 1 column 7"},
        // The exponent overflows 32 bits at its tenth digit.
        {"1e99999999999", "number out of range at line 1 column 12"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.text;
}

TEST_F(JsonReader, StringFaults) {
    const ErrorCase cases[] = {
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("a\x")", "invalid escape at line 1 column 4"},
        {R"("a\)", "EOF while parsing a string at line 1 column 3"},
        {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
        {R"("\uZZZZ")", "invalid escape at line 1 column 7"},
        {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.text;
}

TEST_F(JsonReader, EveryStringRuleHoldsWhereverInALongRunItStands) {
    // Plain runs are read a word at a time: what ends a run must be found in
    // any of a word's bytes, and what does not end one must pass.
    struct StopCase {
        // The raw bytes placed between the padding. It is a std::string because one case is a zero
        // byte, which would end a C string.
        std::string inner;
        std::optional<std::string> value;  // nothing: the string is refused
        bool control = false;              // refused as a control character
    };
    const StopCase stops[] = {
        {"\\n", "\n"},
        {"\\\"", "\""},
        {" ", " "},
        {"\x7f", "\x7f"},
        {"\xC2\xA0", "\xC2\xA0"},
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},
        {"\x1f", std::nullopt, true},
        {std::string(1, '\0'), std::nullopt, true},
        {"\xff", std::nullopt},
        {"\xC2", std::nullopt},
    };
    for (const StopCase& stop : stops) {
        // The padding always adds up to 12 bytes and only the place of the tested bytes moves.
        // With words of eight bytes, shifts 0 to 7 reach each position in a word, and 8 and 9 go
        // on into the next. At least three 'b' follow, so the lone 0xC2 is always followed by a
        // byte that cannot continue it.
        for (std::size_t shift = 0; shift <= 9; ++shift) {
            const std::string before(shift, 'a');
            const std::string after(12 - shift, 'b');
            const std::string text = "\"" + before + stop.inner + after + "\"";
            // PrintToString escapes the control and zero bytes, which would garble a trace printed
            // raw.
            SCOPED_TRACE(::testing::PrintToString(text));
            auto value = parse_value(text);
            if (stop.value) {
                ASSERT_TRUE(value) << json_error_description(value.error());
                EXPECT_EQ(value->as_string(), before + *stop.value + after);
            } else if (stop.control) {
                // The opening quote is column 1 and the padding fills the next columns, so the
                // control byte stands at shift + 2.
                EXPECT_EQ(parse_error(text),
                          "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                          "column " +
                              std::to_string(shift + 2));
            } else {
                // The encoding is judged once the whole string has been read, so the column is
                // that of the closing quote wherever the bad byte stands.
                EXPECT_EQ(parse_error(text),
                          "invalid unicode code point at line 1 column " + std::to_string(text.size()));
            }
            Reader reader(text);
            // Skipping still refuses control characters but does not check the encoding, so both
            // malformed UTF-8 cases are skipped successfully although a full read refuses them.
            EXPECT_EQ(static_cast<bool>(reader.skip_value()), !stop.control);
        }
    }
}

// 127 levels are read and the 128th is refused at its opening bracket, before anything inside it
// is looked at, so the column equals the depth.
TEST_F(JsonReader, NestingStopsAtTheHundredTwentyEighthLevel) {
    EXPECT_TRUE(parse_value(std::string(127, '[') + std::string(127, ']')));
    EXPECT_EQ(parse_error(std::string(128, '[') + std::string(128, ']')),
              "recursion limit exceeded at line 1 column 128");
    // Objects count alike; the 128th opening bracket is the last one.
    std::string mixed = "[";
    for (int level = 1; level < 128; ++level) mixed += R"({"a":)";
    // Each added level is five characters long with the brace first, so the last brace stands four
    // before the end: 1 + 127 * 5 = 636 characters, reported at column 632.
    EXPECT_EQ(parse_error(mixed), "recursion limit exceeded at line 1 column " + std::to_string(mixed.size() - 4));
}

TEST_F(JsonReader, BuildsTheValueTreeWithSortedKeysAndTheLastRepeatWinning) {
    auto value = parse_value(R"( {"b": 1, "a": [true, null, -2, 1.5, "x\u00e9\ud83d\ude00"], "b": 2} )");
    ASSERT_TRUE(value) << json_error_description(value.error());
    const Object& object = value->as_object();
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object.begin()->first, "a");
    EXPECT_EQ(*value->find("b"), Value::from_unsigned(2));
    const Array expected{Value(true), Value(), Value::from_integer(-2), Value::from_double(1.5),
                         Value("x\xc3\xa9\xf0\x9f\x98\x80")};
    EXPECT_EQ(value->find("a")->as_array(), expected);
    EXPECT_EQ(value->find("c"), nullptr);
    // Looking up a member in something that is not an object finds nothing and is not an error.
    EXPECT_EQ(Value(true).find("a"), nullptr);

    // Each repeat is told with the outermost member it was met in.
    std::vector<RepeatedKey> repeated;
    const auto told = parse_value(R"({"b":1,"c":{"x":[{"y":1,"y":2}],"x":3},"b":2,"d":{"b":1}})", repeated);
    ASSERT_TRUE(told) << json_error_description(told.error());
    // Repeats are listed in the order they are met, so the inner y comes before x and the
    // top-level b is last, with itself as its outermost member. The b inside d belongs to another
    // object and does not count as a repeat.
    EXPECT_EQ(repeated, (std::vector<RepeatedKey>{{"c", "y"}, {"c", "x"}, {"b", "b"}}));
    EXPECT_EQ(*told->find("b"), Value::from_unsigned(2));
}

// Integers stay exact from -2^63 to 2^64 - 1, and one step beyond either end turns them into
// doubles. "-0" becomes a double because an integer cannot carry the sign. Too small a value
// quietly becomes 0, unlike too large a one, and a zero stays zero however large its exponent is.
TEST_F(JsonReader, KeepsIntegersExactWithinSixtyFourBits) {
    struct NumberCase {
        std::string text;
        Number expected;
    };
    const NumberCase cases[] = {
        {"0", Number::from_unsigned(0)},
        {"18446744073709551615", Number::from_unsigned(18446744073709551615u)},
        {"18446744073709551616", Number::from_float(18446744073709551616.0)},
        {"-9223372036854775808", Number::from_negative(INT64_MIN)},
        {"-9223372036854775809", Number::from_float(-9223372036854775809.0)},
        {"-0", Number::from_float(-0.0)},
        {"1.5e3", Number::from_float(1500.0)},
        {"0.1", Number::from_float(0.1)},
        {"2.2250738585072014E-308", Number::from_float(2.2250738585072014E-308)},
        {"1e-400", Number::from_float(0.0)},
        {"0e99999999999", Number::from_float(0.0)},
    };
    for (const NumberCase& c : cases) {
        auto value = parse_value(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->as_number(), c.expected) << c.text;
    }
    // Floating-point comparison treats 0.0 and -0.0 as equal, so the sign needs a check of its
    // own.
    EXPECT_TRUE(std::signbit(parse_value("-0")->as_number().float_value));
}

TEST_F(JsonReader, ResolvesEveryEscape) {
    auto value = parse_value(R"("\"\\\/\b\f\n\r\t\u0041\u00DF")");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->as_string(), "\"\\/\b\f\n\r\tA\xc3\x9f");
}

TEST_F(JsonReader, SkipsValuesByFormOnly) {
    // Skipping checks the form but reports some faults differently from a
    // full read: a comma before a closing bracket is a missing value there.
    const ErrorCase cases[] = {
        {R"({"a":[1,{"b":"\u00e9"}],"c":null} )", "skipped"},
        {"[1,]", "expected value at line 1 column 4"},
        {R"({"a":1,})", "key must be a string at line 1 column 8"},
        {"-", "invalid number at line 1 column 1"},
        {"1.", "invalid number at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[[[", "EOF while parsing a list at line 1 column 3"},
        {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
    };
    for (const ErrorCase& c : cases) {
        Reader reader(c.text);
        auto skipped = reader.skip_value();
        EXPECT_EQ(skipped ? std::string("skipped") : json_error_description(skipped.error()), c.expected) << c.text;
    }
}

// A scalar is read to its end before the mismatch is reported: two blanks and six bytes of string
// give column 8. For a bracket only the blanks before it have been consumed, hence columns 2 and
// 0. The number is printed from its value, so 1.50 appears as 1.5. A malformed value keeps its
// syntax message.
TEST_F(JsonReader, TypedReadsReportTheValueFoundAfterConsumingIt) {
    struct TypedCase {
        std::string text;
        std::string expected;
    };
    const TypedCase cases[] = {
        {"  \"x\\\"y\"", "invalid type: string \"x\\\"y\", expected a boolean at line 1 column 8"},
        {"-1", "invalid type: integer `-1`, expected a boolean at line 1 column 2"},
        {"1.50", "invalid type: floating point `1.5`, expected a boolean at line 1 column 4"},
        {"null", "invalid type: null, expected a boolean at line 1 column 4"},
        // Brackets are named without being read.
        {"  [1]", "invalid type: sequence, expected a boolean at line 1 column 2"},
        {"{}", "invalid type: map, expected a boolean at line 1 column 0"},
        {"x", "expected value at line 1 column 1"},
        {"nulx", "expected ident at line 1 column 4"},
    };
    for (const TypedCase& c : cases) {
        Reader reader(c.text);
        auto flag = reader.read_bool("a boolean");
        ASSERT_FALSE(flag) << c.text;
        EXPECT_EQ(json_error_description(flag.error()), c.expected) << c.text;
    }
}

// A floating-point value always shows a fraction or an exponent, so 8080.0 cannot be mistaken for
// the integer. In strings, control characters and the combining accent U+0301 are written as
// escapes, while a printable letter such as ş stays as it is.
TEST_F(JsonReader, DescribesFoundValuesForMessages) {
    struct DescribeCase {
        Value value;
        std::string expected;
    };
    const DescribeCase cases[] = {
        {Value(), "null"},
        {Value(false), "boolean `false`"},
        {Value::from_integer(-1), "integer `-1`"},
        {Value::from_unsigned(18446744073709551615u), "integer `18446744073709551615`"},
        {Value::from_double(8080.0), "floating point `8080.0`"},
        {Value::from_double(1e300), "floating point `1e300`"},
        {Value::from_double(18446744073709551616.0), "floating point `1.8446744073709552e19`"},
        {Value("a\"b\\c\n\t\r\x01\x7f\xcc\x81 \xc5\x9f"),
         "string \"a\\\"b\\\\c\\n\\t\\r\\u{1}\\u{7f}\\u{301} \xc5\x9f\""},
        {Value(Array{}), "sequence"},
        {Value(Object{}), "map"},
    };
    for (const DescribeCase& c : cases) EXPECT_EQ(describe_value(c.value), c.expected);
}

// A stored 50 MB string must not become a 50 MB banner: the quoted part is cut
// at a scalar boundary and marked, and a value that fits is quoted whole.
TEST_F(JsonReader, MessagesQuoteAHugeFoundValueCutShort) {
    // A string of exactly the limit is quoted whole and unmarked; one more byte brings the cut and
    // the ellipsis.
    const std::string at_limit(quoted_value_limit, 'a');
    // The limit falls inside a two-byte scalar, which is dropped whole.
    const std::string straddling = std::string(quoted_value_limit - 1, 'b') + "\xc3\xa9" + std::string(50, 'b');
    struct CutCase {
        std::string value;
        std::string expected_quote;
    };
    const CutCase cases[] = {
        {at_limit, at_limit},
        {at_limit + "a", at_limit + "\u2026"},
        {std::string(5'000'000, 'c'), std::string(quoted_value_limit, 'c') + "\u2026"},
        {straddling, std::string(quoted_value_limit - 1, 'b') + "\u2026"},
    };
    for (const CutCase& c : cases) {
        const std::string text = "\"" + c.value + "\"";
        Reader reader(text);
        auto flag = reader.read_bool("a boolean");
        ASSERT_FALSE(flag);
        const std::string message = json_error_description(flag.error());
        // Only the beginning is compared because the position follows it and differs with the
        // length of the value.
        EXPECT_TRUE(message.starts_with("invalid type: string \"" + c.expected_quote + "\", expected a boolean"))
            << message.substr(0, 400);
        // The margin of 100 bytes leaves room for the fixed words, the three-byte ellipsis and the
        // position, so this fails if the value gets into the message a second time.
        EXPECT_LT(message.size(), quoted_value_limit + 100);
    }
}

}  // namespace
}  // namespace mirrovane::json
