#pragma once
// Reads one text through both readers of a type, for tables of cases: the
// text reader directly, the value reader after the text was parsed into a
// value (as the page's arguments are). "ok" when the read succeeds.

#include <string>
#include <string_view>

#include "core/json/codecs.h"
#include "core/json/reader.h"

namespace mirrovane::testing {

template <class T>
std::string text_outcome(std::string_view text) {
    json::Reader reader(text);
    auto read = json::read_from_text<T>(reader);
    return read ? "ok" : json_error_description(read.error());
}

template <class T>
std::string value_outcome(std::string_view text) {
    auto value = json::parse_value(text);
    if (!value) return "unparsable: " + json_error_description(value.error());
    auto read = json::read_from_value<T>(*value);
    return read ? "ok" : read.error();
}

// One row: the text, then what each reader says.
struct BothReaders {
    std::string text;
    std::string from_text;
    std::string from_value;
};

}  // namespace mirrovane::testing
