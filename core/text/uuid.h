#pragma once
// 128-bit identifiers: random version 4, read in the four accepted text forms,
// always written in the 36-character hyphenated lower-case form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mirrovane {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// A fresh random version-4 identifier from the platform's random source.
Uuid uuid_v4();

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string uuid_to_string(const Uuid& id);

// Accepts 32 bare hex digits, the hyphenated form, the hyphenated form in
// braces and after "urn:uuid:", either letter case. The error is the reason
// text alone ("invalid length: found 3", ...).
Expected<Uuid, std::string> parse_uuid(std::string_view text);

}  // namespace mirrovane
