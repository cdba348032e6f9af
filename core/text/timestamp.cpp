// RFC 3339 date-times on the proleptic Gregorian calendar, always written in UTC.

#include "core/text/timestamp.h"

#include <limits>

#include "core/platform/platform.h"

namespace mirrovane {

namespace {

constexpr std::int64_t seconds_per_day = 86400;
// Doubles as the leap second mark: a Timestamp inside a leap second counts second 59 and carries
// nanoseconds from 1,000,000,000 to 1,999,999,999, which fits 32 bits.
constexpr std::uint32_t nanoseconds_per_second = 1'000'000'000;

// Years beyond this many are refused while their digits are read; every year
// the 64-bit second count can hold lies well inside it, and the calendar
// arithmetic below cannot overflow for any year up to it.
constexpr std::int64_t largest_year = 999'999'999'999;

// A type wide enough for the seconds of any accepted year, so the conversion
// to UTC is exact before it is checked against the 64-bit range.
__extension__ typedef __int128 WideSeconds;

// Days since 1970-01-01 of a civil date (the well-known era algorithm).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // Counts years from March, so January and February belong to the year before and the leap day
    // falls at the year's end, where it shifts no other month.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // lowered by 399 first to round down: year -1 gives era -1 and year_of_era 399, which keeps
    // the unsigned values below from wrapping.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // The months from March on fit a line of 153 days per 5 months: March starts at day 0, April
    // at (153 + 2) / 5 = 31, January at 1532 / 5 = 306.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For that second date era is 4,
    // year_of_era 369 and day_of_era 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year. For
    // 1970-01-01 day_of_era is 135080: (135080 - 92 + 3 - 0) / 365 = 369, and day_of_year is then
    // 306.
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Undoes the month line: 306 gives 1532 / 153 = 10, day 306 - 306 + 1 = 1 and month 10 - 9 =
    // 1. January and February then get back the year that days_from_civil takes off: 369 + 1600 +
    // 1 = 1970.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return lengths[month - 1];
}

void append_padded(std::string& out, std::uint64_t value, std::size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

// ---- reading ----

enum class Fault { InvalidCharacters, PrematureEnd, TrailingInput, OutOfRange };

std::string fault_text(Fault fault) {
    switch (fault) {
        case Fault::InvalidCharacters: return "input contains invalid characters";
        case Fault::PrematureEnd: return "premature end of input";
        case Fault::TrailingInput: return "trailing input";
        case Fault::OutOfRange: return "input is out of range";
    }
    return "input contains invalid characters";
}

// The fields as written, before any range check.
struct Fields {
    std::int64_t year = 0;
    // A flag and not a fault, so that a syntax error later in the text is still the one reported.
    bool year_too_large = false;
    std::int64_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t nanoseconds = 0;
    // Kept apart from the hours because -00:30 has hours 0, which cannot carry a sign.
    int offset_sign = 1;
    std::int64_t offset_hours = 0, offset_minutes = 0;
};

// A cursor that moves forward over the text. peek and advance do not check for the end, so at_end
// must be asked first. The text is only viewed and must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }
    char peek() const { return text_[position_]; }
    void advance() { ++position_; }

    void skip_white_space() {
        while (!at_end() && is_white_space(peek())) advance();
    }

    // The fault for a missing expected character: the end, or something else there.
    Fault missing() const { return at_end() ? Fault::PrematureEnd : Fault::InvalidCharacters; }

    Expected<void, Fault> expect(char wanted) {
        if (at_end() || peek() != wanted) return unexpected(missing());
        advance();
        return {};
    }

    // Between `fewest` and `most` decimal digits.
    Expected<std::int64_t, Fault> number(std::size_t fewest, std::size_t most) {
        std::int64_t value = 0;
        std::size_t count = 0;
        // Stops after `most` digits and leaves the rest for the next step: in 2024-011-01 the
        // month reads 01, and the separator after it fails on the extra 1.
        while (count < most && !at_end() && is_digit(peek())) {
            value = value * 10 + (peek() - '0');
            advance();
            ++count;
        }
        if (count < fewest) return unexpected(missing());
        return value;
    }

    // Any number of digits (at least one); `too_large` is set beyond `largest`.
    Expected<std::int64_t, Fault> long_number(std::int64_t largest, bool& too_large) {
        if (at_end() || !is_digit(peek())) return unexpected(missing());
        std::int64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            // Tested before multiplying, so value cannot overflow. For largest_year the limit is
            // 99,999,999,999; past it the digits are still consumed but no longer counted, so
            // value is not the written number once too_large is set.
            if (value > largest / 10) too_large = true;
            else value = value * 10 + (peek() - '0');
            advance();
        }
        if (value > largest) too_large = true;
        return value;
    }

    // Any number of digits (at least one); the first nine are the nanoseconds.
    Expected<std::uint32_t, Fault> fraction() {
        if (at_end() || !is_digit(peek())) return unexpected(missing());
        std::uint32_t value = 0;
        std::size_t count = 0;
        // Digits past the ninth are consumed and dropped, not rounded.
        for (; !at_end() && is_digit(peek()); advance(), ++count)
            if (count < 9) value = value * 10 + static_cast<std::uint32_t>(peek() - '0');
        // Scales a short fraction up: .5 reads 5 and becomes 500,000,000.
        for (; count < 9; ++count) value *= 10;
        return value;
    }

    // The next `word` in any letter case.
    Expected<void, Fault> expect_word_any_case(std::string_view word) {
        for (char wanted : word) {
            if (at_end() || lower(peek()) != wanted) return unexpected(missing());
            advance();
        }
        return {};
    }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    std::string_view text_;
    std::size_t position_ = 0;
};

Expected<void, Fault> read_year(Reader& reader, Fields& fields) {
    reader.skip_white_space();
    // A signed year may have any number of digits, an unsigned one at most four, so 12024-01-01
    // fails at its fifth digit. format_rfc3339 therefore writes a sign for years outside 0 to
    // 9999.
    if (!reader.at_end() && (reader.peek() == '+' || reader.peek() == '-')) {
        const bool negative = reader.peek() == '-';
        reader.advance();
        TRY_ASSIGN(const std::int64_t magnitude, reader.long_number(largest_year, fields.year_too_large));
        fields.year = negative ? -magnitude : magnitude;
        return {};
    }
    TRY_ASSIGN(fields.year, reader.number(1, 4));
    return {};
}

// White space, a separator, white space and a one- or two-digit number.
Expected<std::int64_t, Fault> read_separated_field(Reader& reader, char separator) {
    reader.skip_white_space();
    TRY(reader.expect(separator));
    reader.skip_white_space();
    return reader.number(1, 2);
}

Expected<void, Fault> read_date(Reader& reader, Fields& fields) {
    TRY(read_year(reader, fields));
    TRY_ASSIGN(fields.month, read_separated_field(reader, '-'));
    TRY_ASSIGN(fields.day, read_separated_field(reader, '-'));
    return {};
}

Expected<void, Fault> read_date_time_separator(Reader& reader) {
    if (reader.at_end()) return unexpected(Fault::PrematureEnd);
    const char c = reader.peek();
    if (c != 'T' && c != 't' && c != ' ') return unexpected(Fault::InvalidCharacters);
    reader.advance();
    return {};
}

Expected<void, Fault> read_time(Reader& reader, Fields& fields) {
    reader.skip_white_space();
    TRY_ASSIGN(fields.hour, reader.number(1, 2));
    TRY_ASSIGN(fields.minute, read_separated_field(reader, ':'));
    TRY_ASSIGN(fields.second, read_separated_field(reader, ':'));
    if (!reader.at_end() && reader.peek() == '.') {
        reader.advance();
        TRY_ASSIGN(fields.nanoseconds, reader.fraction());
    }
    return {};
}

// "Z", "UTC" in any case, or a sign, two-digit hours, then ":", white space
// or nothing, and two-digit minutes.
Expected<void, Fault> read_offset(Reader& reader, Fields& fields) {
    reader.skip_white_space();
    if (reader.at_end()) return unexpected(Fault::PrematureEnd);
    const char c = reader.peek();
    if (c == 'Z' || c == 'z') {
        reader.advance();
        return {};
    }
    if (c == 'U' || c == 'u') return reader.expect_word_any_case("utc");
    if (c != '+' && c != '-') return unexpected(Fault::InvalidCharacters);
    fields.offset_sign = c == '-' ? -1 : 1;
    reader.advance();
    TRY_ASSIGN(fields.offset_hours, reader.number(2, 2));
    if (!reader.at_end() && reader.peek() == ':') reader.advance();
    else reader.skip_white_space();
    TRY_ASSIGN(fields.offset_minutes, reader.number(2, 2));
    return {};
}

Expected<Fields, Fault> read_fields(std::string_view text) {
    Reader reader(text);
    Fields fields;
    TRY(read_date(reader, fields));
    TRY(read_date_time_separator(reader));
    TRY(read_time(reader, fields));
    TRY(read_offset(reader, fields));
    reader.skip_white_space();
    if (!reader.at_end()) return unexpected(Fault::TrailingInput);
    return fields;
}

bool fields_in_range(const Fields& fields) {
    // Comes first because year is not the written value once the flag is set. The month check must
    // likewise precede days_in_month, which indexes its table by month.
    if (fields.year_too_large) return false;
    if (fields.month < 1 || fields.month > 12) return false;
    if (fields.day < 1 || fields.day > days_in_month(fields.year, static_cast<unsigned>(fields.month))) return false;
    // Second 60 is a leap second, which may end any minute once an offset shifts it.
    return fields.hour <= 23 && fields.minute <= 59 && fields.second <= 60 && fields.offset_hours <= 23 &&
           fields.offset_minutes <= 59;
}

Expected<Timestamp, Fault> to_utc(const Fields& fields) {
    const bool leap_second = fields.second == 60;
    const std::int64_t days =
        days_from_civil(fields.year, static_cast<unsigned>(fields.month), static_cast<unsigned>(fields.day));
    // A leap second is counted as 59 here and marked by the extra 1,000,000,000 nanoseconds below:
    // 23:59:60.5 becomes 23:59:59 with 1,500,000,000.
    const std::int64_t local_seconds_of_day =
        fields.hour * 3600 + fields.minute * 60 + (leap_second ? 59 : fields.second);
    const std::int64_t offset_seconds = fields.offset_sign * (fields.offset_hours * 3600 + fields.offset_minutes * 60);
    // Local time minus offset is UTC: 12:00+02:00 gives 43200 - 7200 = 36000, which is 10:00. The
    // second of the day may drop below 0 or pass 86400 and so carry into another day.
    const WideSeconds utc = static_cast<WideSeconds>(days) * seconds_per_day + local_seconds_of_day - offset_seconds;
    if (utc < std::numeric_limits<std::int64_t>::min() || utc > std::numeric_limits<std::int64_t>::max())
        return unexpected(Fault::OutOfRange);
    return Timestamp{static_cast<std::int64_t>(utc), fields.nanoseconds + (leap_second ? nanoseconds_per_second : 0)};
}

}  // namespace

Timestamp now_utc() {
    const platform::WallClock now = platform::wall_clock_now();
    return Timestamp{now.seconds, now.nanoseconds};
}

std::string format_rfc3339(const Timestamp& time) {
    const bool leap_second = time.nanoseconds >= nanoseconds_per_second;
    std::uint32_t fraction = leap_second ? time.nanoseconds - nanoseconds_per_second : time.nanoseconds;
    // Caps nanoseconds of 2,000,000,000 and more, which to_utc does not produce, so the fraction
    // stays within nine digits.
    if (fraction >= nanoseconds_per_second) fraction = nanoseconds_per_second - 1;

    std::int64_t days = time.seconds / seconds_per_day;
    std::int64_t second_of_day = time.seconds % seconds_per_day;
    // Division truncates toward zero, so times before 1970 need moving to the day before: -1 gives
    // day 0 and second -1, corrected to day -1 and second 86399, written 1969-12-31T23:59:59Z.
    if (second_of_day < 0) {
        second_of_day += seconds_per_day;
        days -= 1;
    }
    const CivilDate date = civil_from_days(days);

    std::string out;
    // Enough for the longest text: a sign, a 12-digit year and the 26 characters from the month's
    // dash to the Z make 39.
    out.reserve(40);
    if (date.year >= 0 && date.year <= 9999) {
        append_padded(out, static_cast<std::uint64_t>(date.year), 4);
    } else {
        out.push_back(date.year < 0 ? '-' : '+');
        append_padded(out, static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year), 4);
    }
    out.push_back('-');
    append_padded(out, date.month, 2);
    out.push_back('-');
    append_padded(out, date.day, 2);
    out.push_back('T');
    append_padded(out, static_cast<std::uint64_t>(second_of_day / 3600), 2);
    out.push_back(':');
    append_padded(out, static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
    out.push_back(':');
    // Turns the stored 59 back into 60. Offsets are whole minutes, so a leap second read by to_utc
    // still sits on second 59 in UTC.
    append_padded(out, static_cast<std::uint64_t>(second_of_day % 60 + (leap_second ? 1 : 0)), 2);
    if (fraction != 0) {
        out.push_back('.');
        // Uses the shortest of 3, 6 or 9 digits that loses nothing: 500,000,000 gives .500,
        // 1,500,000 gives .001500 and 1 gives .000000001.
        if (fraction % 1'000'000 == 0) append_padded(out, fraction / 1'000'000, 3);
        else if (fraction % 1'000 == 0) append_padded(out, fraction / 1'000, 6);
        else append_padded(out, fraction, 9);
    }
    out.push_back('Z');
    return out;
}

// Syntax is settled before ranges: 2024-13-01T00:00:00, which lacks an offset, is reported as
// premature end of input and not for its month 13.
Expected<Timestamp, std::string> parse_rfc3339(std::string_view text) {
    const auto fields = read_fields(text);
    if (!fields) return unexpected(fault_text(fields.error()));
    if (!fields_in_range(*fields)) return unexpected(fault_text(Fault::OutOfRange));
    const auto time = to_utc(*fields);
    if (!time) return unexpected(fault_text(time.error()));
    return *time;
}

}  // namespace mirrovane
