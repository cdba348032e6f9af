/*
 * Checks how timestamps are turned into text and back, using tables of cases that a loop runs
 * through the formatter and the parser. The first test fixes the written form, the second the
 * looser spellings the parser accepts, and the third the reason given for each rejected text. The
 * last one sends extreme, current and pseudo-random times through both directions and expects
 * equal values. A leap second is held as second 59 with a nanosecond part of 1'000'000'000 or
 * more, and several tables depend on that.
 */
#include "core/text/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace mirrovane {
namespace {

// 2024-05-06T07:08:09Z
constexpr std::int64_t may_sixth = 1714979289;
// 2016-12-31T23:59:59Z, the last leap second so far follows it.
constexpr std::int64_t before_leap = 1483228799;

// The fraction is written with 0, 3, 6 or 9 digits, whichever is the shortest that loses nothing:
// 500'000'000 gives .500, while 123'456'700 needs all nine. Years outside 0 to 9999 carry a sign.
TEST(TimestampText, IsWrittenInUtcWithTheShortestExactFraction) {
    struct Case {
        Timestamp time;
        const char* text;
    };
    // Nanoseconds from 1'000'000'000 up move the text to second 60: 1'250'000'000 after 23:59:59
    // is written as 23:59:60.250. The last two rows are the ends of the 64-bit seconds range.
    const Case cases[] = {
        {{0, 0}, "1970-01-01T00:00:00Z"},
        {{-1, 0}, "1969-12-31T23:59:59Z"},
        {{may_sixth, 0}, "2024-05-06T07:08:09Z"},
        {{may_sixth, 500'000'000}, "2024-05-06T07:08:09.500Z"},
        {{may_sixth, 123'456'000}, "2024-05-06T07:08:09.123456Z"},
        {{may_sixth, 123'456'700}, "2024-05-06T07:08:09.123456700Z"},
        {{may_sixth, 1}, "2024-05-06T07:08:09.000000001Z"},
        {{may_sixth, 1'000}, "2024-05-06T07:08:09.000001Z"},
        {{may_sixth, 1'000'000}, "2024-05-06T07:08:09.001Z"},
        {{before_leap, 1'000'000'000}, "2016-12-31T23:59:60Z"},
        {{before_leap, 1'250'000'000}, "2016-12-31T23:59:60.250Z"},
        {{-62167219200, 0}, "0000-01-01T00:00:00Z"},
        {{-62198755200, 0}, "-0001-01-01T00:00:00Z"},
        {{253402300799, 0}, "9999-12-31T23:59:59Z"},
        {{253402300800, 0}, "+10000-01-01T00:00:00Z"},
        {{std::numeric_limits<std::int64_t>::max(), 0}, "+292277026596-12-04T15:30:07Z"},
        {{std::numeric_limits<std::int64_t>::min(), 0}, "-292277022657-01-27T08:29:52Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_rfc3339(c.time), c.text) << c.time.seconds;
}

TEST(TimestampText, LenientFormsReadAsTheSameInstantInUtc) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The offset is subtracted to reach UTC: 07:08:09 at -0130 becomes 08:38:09. A short year is
    // taken literally, so 24 means year 24. The last row has a local time past the largest
    // instant, yet its UTC value just fits, so the range can only be judged after the offset is
    // applied.
    const Case cases[] = {
        {"2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
        {"2024-05-06 07:08:09+02:00", "2024-05-06T05:08:09Z"},
        {"2024-05-06t07:08:09z", "2024-05-06T07:08:09Z"},
        {"2024-05-06T07:08:09.5Z", "2024-05-06T07:08:09.500Z"},
        {"2024-05-06T07:08:09.1234567891234Z", "2024-05-06T07:08:09.123456789Z"},
        {" 2024 - 5 -\t6T 7 : 8 : 9 Z \n", "2024-05-06T07:08:09Z"},
        {"2024-05-06  07:08:09Z", "2024-05-06T07:08:09Z"},
        {"2024-05-06T07:08:09UTC", "2024-05-06T07:08:09Z"},
        {"2024-05-06T07:08:09 uTc", "2024-05-06T07:08:09Z"},
        {"2024-05-06T07:08:09-0130", "2024-05-06T08:38:09Z"},
        {"2024-05-06T07:08:09+01  30", "2024-05-06T05:38:09Z"},
        {"2024-05-06T07:08:09-00:00", "2024-05-06T07:08:09Z"},
        {"2024-05-06T23:30:00-01:00", "2024-05-07T00:30:00Z"},
        {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
        {"24-1-1T0:0:0Z", "0024-01-01T00:00:00Z"},
        {"+2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
        {"+0000000010000-01-01T00:00:00Z", "+10000-01-01T00:00:00Z"},
        {"-0001-01-01T00:00:00Z", "-0001-01-01T00:00:00Z"},
        {"-4-02-29T00:00:00Z", "-0004-02-29T00:00:00Z"},
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
        {"2016-12-31T23:59:60.999Z", "2016-12-31T23:59:60.999Z"},
        {"2017-01-01T00:59:60+01:00", "2016-12-31T23:59:60Z"},
        {"+292277026596-12-04T15:30:07Z", "+292277026596-12-04T15:30:07Z"},
        {"+292277026596-12-04T16:30:07+01:00", "+292277026596-12-04T15:30:07Z"},
    };
    for (const Case& c : cases) {
        const auto time = parse_rfc3339(c.text);
        // Stops at the first text that fails to parse, because the next check dereferences the
        // result.
        ASSERT_TRUE(time) << c.text << ": " << time.error();
        EXPECT_EQ(format_rfc3339(*time), c.written) << c.text;
    }
    // Compares the stored fields directly, since matching text alone would not show how the leap
    // second is held.
    EXPECT_EQ(parse_rfc3339("2016-12-31T23:59:60Z").value(), (Timestamp{before_leap, 1'000'000'000}));
}

// Running out of text and meeting a wrong character are separate faults: a zone of UT is
// premature, UTX is invalid. Likewise a fraction dot at the very end is premature, but a dot
// followed by Z is invalid.
TEST(TimestampText, MalformedTextsGiveTheirReason) {
    const std::string invalid = "input contains invalid characters";
    const std::string premature = "premature end of input";
    const std::string trailing = "trailing input";
    const std::string range = "input is out of range";
    struct Case {
        const char* text;
        // A reference to one of the strings above, which must therefore outlive the table.
        const std::string& reason;
    };
    // Several rows sit right beside an accepted form. Five year digits without a sign are invalid,
    // though +10000 is fine; second 61 is out of range, though 60 can be read; and the two 64-bit
    // limits are each missed by a single second.
    const Case cases[] = {
        {"", premature},
        {"   ", premature},
        {"2024-05-06", premature},
        {"2024-05-06T07:08", premature},
        {"2024-05-06T07:08:09", premature},
        {"2024-05-06T07:08:09.", premature},
        {"2024-05-06T07:08:09+02", premature},
        {"2024-05-06T07:08:09+02:0", premature},
        {"2024-05-06T07:08:09UT", premature},
        {"2024/05/06T07:08:09Z", invalid},
        {"20245-05-06T07:08:09Z", invalid},
        {"2024-005-06T07:08:09Z", invalid},
        {"2024-05-06X07:08:09Z", invalid},
        {"2024-05-06 T07:08:09Z", invalid},
        {"2024-05-06T07:08:09 .5Z", invalid},
        {"2024-05-06T07:08:09.Z", invalid},
        {"2024-05-06T07:08:09+2:00", invalid},
        {"2024-05-06T07:08:09GMT", invalid},
        {"2024-05-06T07:08:09UTX", invalid},
        {"+-2024-05-06T07:08:09Z", invalid},
        {"2024-05-06T07:08:09Zjunk", trailing},
        {"2024-05-06T07:08:09Z Z", trailing},
        {"2024-05-06T07:08:09+02:00:00", trailing},
        // Structure faults are found before range faults.
        {"2024-13-06T07:08:09Zjunk", trailing},
        {"2024-13-06T07:08:09Z", range},
        {"2024-00-06T07:08:09Z", range},
        {"2024-05-32T07:08:09Z", range},
        {"2024-05-00T07:08:09Z", range},
        {"2024-04-31T07:08:09Z", range},
        {"2023-02-29T07:08:09Z", range},
        {"1900-02-29T07:08:09Z", range},
        {"2024-02-30T07:08:09Z", range},
        {"2024-05-06T24:00:00Z", range},
        {"2024-05-06T07:60:09Z", range},
        {"2024-05-06T07:08:61Z", range},
        {"2024-05-06T07:08:09+24:00", range},
        {"2024-05-06T07:08:09-23:60", range},
        // Beyond what 64-bit seconds hold, and a year too long to compute with.
        {"+292277026596-12-04T15:30:08Z", range},
        {"-292277022657-01-27T08:29:51Z", range},
        {"+99999999999999999999999-01-01T00:00:00Z", range},
    };
    for (const Case& c : cases) {
        const auto time = parse_rfc3339(c.text);
        ASSERT_FALSE(time) << c.text << " read as " << format_rfc3339(*time);
        EXPECT_EQ(time.error(), c.reason) << c.text;
    }
}

TEST(TimestampText, WrittenFormReadsBackToTheSameInstant) {
    // The hand-picked times cover both ends of the seconds range, the last nanosecond of a leap
    // second, and the current clock.
    std::vector<Timestamp> times = {
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::numeric_limits<std::int64_t>::max(), 999'999'999},
        {before_leap, 1'999'999'999},
        now_utc(),
    };
    // A fixed pseudo-random sweep over many centuries either side of 1970.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int round = 0; round < 2000; ++round) {
        // Unsigned arithmetic wraps modulo 2^64, so the sequence is well defined and the same in
        // each run.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The shift leaves 44 bits, and subtracting 2^43 centres them on zero, giving seconds from
        // -2^43 to 2^43 - 1, roughly 279,000 years either way.
        const auto seconds = static_cast<std::int64_t>(state >> 20) - (std::int64_t{1} << 43);
        const auto nanoseconds = static_cast<std::uint32_t>((state >> 8) % 1'000'000'000u);
        const std::uint32_t rounding[] = {1, 1'000, 1'000'000, 1'000'000'000};
        // Cycles through the four fraction widths. A value of 123'456'789 would stay as it is,
        // become 123'456'000, become 123'000'000, or drop to 0, depending on the round.
        times.push_back({seconds, nanoseconds / rounding[round % 4] * rounding[round % 4]});
    }
    for (const Timestamp& time : times) {
        const std::string text = format_rfc3339(time);
        const auto read = parse_rfc3339(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(*read, time) << text;
    }
}

}  // namespace
}  // namespace mirrovane
