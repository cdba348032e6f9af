#pragma once
// The pull reader over JSON text. It is strict (one well-formed value, only
// the four JSON white-space characters, no comments) and reports the exact
// messages of core/json/messages.h with the place where reading stopped.
//
// Places: an error carries the 1-based line and the column counted in bytes
// within that line. Most errors are reported "here", after the last byte that
// was consumed (so the column is that byte's); errors about a byte that was
// looked at but not taken (a stray comma, a missing colon, the end of the
// text) are reported at that next byte. Messages raised while a value is
// interpreted (a wrong type, a missing field) carry no place of their own and
// take the place where reading stopped once the enclosing value is done; see
// with_position.
//
// The typed reads (read_bool, read_string, read_number, ...) each skip the
// white space in front of the value, then either read a value of their type
// or consume the value that stands there and report it as
// "invalid type: {found}, expected {expected}" with the caller's expectation.
// Arrays and objects nest at most 127 deep; the 128th level, also inside a
// skipped value, is "recursion limit exceeded".
//
// No exceptions and no allocation per character: strings without escapes are
// handed out as views into the text, others through one reused buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/json/value.h"
#include "core/result.h"

namespace mirrovane::json {

inline constexpr int recursion_limit = 128;

// A key that stood more than once in one object: `key`, met inside the value
// of the outermost object's member `member` (`key` itself when the outermost
// object repeats it). The tree keeps the last value, so a reader that must not
// guess which one was meant refuses the member.
struct RepeatedKey {
    std::string member;
    std::string key;

    bool operator==(const RepeatedKey&) const = default;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // --- places and errors -------------------------------------------------
    JsonError error_here(std::string_view message) const;
    JsonError error_at_next(std::string_view message) const;
    // `error` as it is when it already has a place, else placed here.
    JsonError with_position(JsonError error) const;
    // An error without a place yet (line 0), for messages about a value.
    static JsonError unplaced(std::string message) { return JsonError{std::move(message), 0, 0}; }

    std::size_t offset() const { return index_; }
    std::string_view text() const { return text_; }

    // --- bytes ----------------------------------------------------------------
    // Skips white space; the next byte (0..255), or -1 at the end of the text.
    int peek_after_whitespace();
    void advance() { ++index_; }

    // --- values -------------------------------------------------------------
    // null, or the invalid-type error for `expected` ("unit" for an enum's member).
    Expected<void, JsonError> read_null(std::string_view expected);
    // For an optional value: true when a null stood there and was consumed,
    // false when another value follows (not consumed).
    Expected<bool, JsonError> consume_null();
    Expected<bool, JsonError> read_bool(std::string_view expected);
    // The string's text with its escapes resolved; valid until the next read.
    Expected<std::string_view, JsonError> read_string(std::string_view expected);
    // A number only (for the integer and float readers).
    Expected<Number, JsonError> read_number(std::string_view expected);
    // Any value, as a tree; a key that repeats keeps its last value.
    Expected<Value, JsonError> read_value();
    // From now on read_value tells every key that repeats to `repeated`; the
    // value read first is the outermost.
    void tell_repeated_keys(std::vector<RepeatedKey>& repeated) { repeated_ = &repeated; }
    // Any well-formed value, read and dropped (an unknown member's value).
    Expected<void, JsonError> skip_value();
    // Consumes the value that stands at the next byte (white space already
    // skipped) and reports it as not being `expected`.
    JsonError invalid_type(std::string_view expected);

    // --- arrays and objects -------------------------------------------------
    // At "[" or "{" (after peek_after_whitespace): one level deeper, bracket consumed.
    Expected<void, JsonError> enter_nested();
    void leave_nested() { ++remaining_depth_; }
    // Inside an array: true when an element follows (not yet read), false at
    // the closing bracket (not yet consumed). `first` starts true.
    Expected<bool, JsonError> next_element(bool& first);
    // After the elements: the closing bracket, or "trailing characters" /
    // "trailing comma" when more stands before it.
    Expected<void, JsonError> end_array();
    // Inside an object: the next key (escapes resolved, valid until the next
    // read), or nullopt at the closing brace (not yet consumed).
    Expected<std::optional<std::string_view>, JsonError> next_key(bool& first);
    Expected<void, JsonError> object_colon();
    Expected<void, JsonError> end_object();

    // Only white space may follow the value read ("trailing characters").
    Expected<void, JsonError> finish();

private:
    JsonError error_at(std::size_t index, std::string_view message) const;
    Expected<void, JsonError> read_ident(std::string_view rest);
    Expected<Number, JsonError> parse_number(bool positive);
    Expected<Number, JsonError> parse_fraction_and_exponent(std::size_t start, bool positive, bool zero_digits);
    Expected<std::string_view, JsonError> parse_string();
    Expected<void, JsonError> parse_escape();
    Expected<void, JsonError> parse_unicode_escape();
    Expected<std::uint16_t, JsonError> decode_hex_escape();
    Expected<void, JsonError> ignore_string();
    Expected<void, JsonError> ignore_escape();
    Expected<void, JsonError> ignore_number();
    Expected<void, JsonError> ignore_fraction_and_exponent();

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = recursion_limit;
    std::string scratch_;
    std::vector<RepeatedKey>* repeated_ = nullptr;
    // The outermost object's member being read, while repeated keys are told.
    std::string outer_member_;
};

// Parses a whole text as one value followed by nothing but white space.
Expected<Value, JsonError> parse_value(std::string_view text);
// The same, also telling every key that repeats in one object, in the order met.
Expected<Value, JsonError> parse_value(std::string_view text, std::vector<RepeatedKey>& repeated);

}  // namespace mirrovane::json
