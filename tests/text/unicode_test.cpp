#include "core/text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::text {
namespace {

TEST(Utf8, IllFormedSequencesBecomeOneReplacementPerMaximalPart) {
    struct Case {
        std::string bytes;
        std::u32string scalars;
    };
    const Case cases[] = {
        {"a\xC3\xA9z", U"a\u00E9z"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xEF\xBF\xBD", U"\uFFFD"},                        // a real replacement character
        {"a\x80z", U"a\uFFFDz"},                            // lone continuation byte
        {"\xC3z", U"\uFFFDz"},                              // truncated pair, next character kept
        {"\xE2\x82", U"\uFFFD"},                            // truncated at the end
        {"\xF0\x9F\x98", U"\uFFFD"},                        // three of four bytes
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong slash
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xFF", U"\uFFFD"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf8(c.bytes), c.scalars);
        EXPECT_EQ(to_valid_utf8(c.bytes), encode_utf8(c.scalars));
        EXPECT_EQ(is_valid_utf8(c.bytes), to_valid_utf8(c.bytes) == c.bytes);
        EXPECT_EQ(scalar_count(c.bytes), c.scalars.size());
        // Runs of ASCII are passed over a word at a time: the verdict must not
        // depend on where in a word the sequence starts or ends.
        for (std::size_t shift = 0; shift <= 9; ++shift) {
            const std::string before(shift, 'a');
            const std::string after(9 - shift, 'z');
            EXPECT_EQ(is_valid_utf8(before + c.bytes + after), is_valid_utf8(c.bytes)) << shift;
            EXPECT_EQ(to_valid_utf8(before + c.bytes + after), before + encode_utf8(c.scalars) + after) << shift;
        }
    }
    EXPECT_FALSE(is_valid_utf8("\xF0\x9F\x98"));
    EXPECT_EQ(encode_utf8(U"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
    // Scalars that UTF-8 cannot carry are written as the replacement character.
    EXPECT_EQ(encode_utf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WhiteSpace, IsExactlyTheUnicodeProperty) {
    const std::u32string white =
        U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005"
        U"\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
    for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // Look-alikes that are not White_Space.
    for (char32_t c : std::u32string_view(U"\u200B\u2060\uFEFF\u180E\u001C\u0000a", 7)) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(WhiteSpace, TrimAndSplitWorkOnScalarsNotBytes) {
    EXPECT_EQ(trim("\u3000\t a b \u00A0\n"), "a b");
    EXPECT_EQ(trim(" \u2028 "), "");
    EXPECT_TRUE(is_blank("\u2003\u205F"));
    EXPECT_FALSE(is_blank("\u200B"));
    // U+0085 and U+00A0 share their last byte with other characters: only the
    // whole sequence counts.
    EXPECT_EQ(trim("\xC4\x85"), "\xC4\x85");
    EXPECT_EQ(trim("\xC3\xA0"), "\xC3\xA0");
    // An ill-formed byte is not white space and is kept as it was.
    EXPECT_EQ(trim(" \x80 "), "\x80");

    const std::vector<std::string_view> words = split_white_space("  one\u00A0\u00A0two\tthree\u3000");
    EXPECT_EQ(words, (std::vector<std::string_view>{"one", "two", "three"}));
    EXPECT_TRUE(split_white_space(" \t ").empty());
}

TEST(Scalars, TakeCountsScalarsNotBytes) {
    EXPECT_EQ(take_scalars("h\u00E9llo", 2), "h\u00E9");
    EXPECT_EQ(take_scalars("\U0001F600\U0001F601", 1), "\U0001F600");
    EXPECT_EQ(take_scalars("abc", 10), "abc");
    EXPECT_EQ(take_scalars("abc", 0), "");
    EXPECT_EQ(scalar_count("\U0001F600\u00E9a"), 3u);
}

TEST(CaseMapping, FullMappingWithTheRootLocale) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"stra\u00DFe", "STRASSE", "stra\u00DFe"},
        {"\uFB01le", "FILE", "\uFB01le"},
        // Root rules, not Turkish ones: dotless i upper-cases to I, dotted
        // capital I lower-cases to i with a combining dot.
        {"\u0131i", "II", "\u0131i"},
        {"\u0130I", "\u0130I", "i\u0307i"},
        {"\u00C7al\u0131\u015Fma", "\u00C7ALI\u015EMA", "\u00E7al\u0131\u015Fma"},
        {"\u03A3\u0391\u03A3", "\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2"},  // final sigma
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
        EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    }
    EXPECT_EQ(to_upper_scalar(U'\u00DF'), U"SS");
    EXPECT_EQ(to_upper_scalar(U'a'), U"A");
    EXPECT_EQ(to_upper_scalar(U'1'), U"1");
    // Long texts that grow under mapping are not cut.
    std::string sharp_s;
    for (int i = 0; i < 500; ++i) sharp_s += "\u00DF";
    EXPECT_EQ(to_upper(sharp_s), std::string(1000, 'S'));
    EXPECT_EQ(to_upper("a\x80z"), "A\uFFFDZ");
    EXPECT_EQ(ascii_lower("AbC\u00C9"), "abc\u00C9");
}

TEST(CharacterProperties, AlphabeticAndNumericFollowUnicode) {
    struct Case {
        char32_t scalar;
        bool alphabetic;
        bool numeric;
    };
    const Case cases[] = {
        {U'a', true, false},      {U'\u00E9', true, false}, {U'\u4E2D', true, false},
        {U'\u0905', true, false}, {U'\u2160', true, true},   // Roman numeral one: Nl and Alphabetic
        {U'7', false, true},      {U'\u0663', false, true},  // Arabic-Indic three
        {U'\u00BD', false, true}, {U'\u2460', false, true},  // one half, circled one
        {U'_', false, false},     {U' ', false, false},     {U'\U0001F600', false, false},
        {U'\u0345', true, false},  // a combining mark with the Alphabetic property
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_alphabetic(c.scalar), c.alphabetic) << std::hex << static_cast<unsigned>(c.scalar);
        EXPECT_EQ(is_numeric(c.scalar), c.numeric) << std::hex << static_cast<unsigned>(c.scalar);
    }
}

}  // namespace
}  // namespace mirrovane::text
