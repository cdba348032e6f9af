#pragma once
// UTC date-times with nanosecond resolution and their RFC 3339 text.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mirrovane {

// Seconds since 1970-01-01T00:00:00Z and a nanosecond part. A nanosecond part
// of one second or more marks a leap second (written as second 60).
struct Timestamp {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// The current UTC time from the platform clock.
Timestamp now_utc();

// "2025-03-01T10:20:30.123456700Z": fraction of 0, 3, 6 or 9 digits, always "Z".
std::string format_rfc3339(const Timestamp& time);

// Reads an RFC 3339 date-time (with the accepted leniencies) and converts it to
// UTC. The error is the reason text alone ("input is out of range", ...). Every
// instant the 64-bit second count holds is read, so each written text reads back;
// an instant beyond it is out of range.
Expected<Timestamp, std::string> parse_rfc3339(std::string_view text);

}  // namespace mirrovane
