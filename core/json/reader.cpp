/*
 * Reads JSON text by moving one index over it, choosing what to do from the next byte that is not
 * white space. The typed reads and read_value consume the byte that opens a value and hand over to
 * the parse_ methods, while skip_value runs the ignore_ methods, which keep nothing. For an array
 * or object the order is enter_nested, then next_element or next_key until it tells of the closing
 * bracket, then leave_nested and end_array or end_object. Strings with escapes share `scratch_`,
 * so a key or string must be used or copied before the next one is read. Errors come back as
 * values placed from the index, so how much is consumed before an error decides its column.
 */
#include "core/json/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/json/messages.h"
#include "core/json/plain_runs.h"
#include "core/text/unicode.h"

namespace mirrovane::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_whitespace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Bytes that end a run of plain string content.
constexpr std::array<bool, 256> string_stops = [] {
    // This must hold the same bytes that string_stops_in marks in a word. parse_string takes a
    // stop that is neither a quotation mark nor a backslash for a control character, so an extra
    // entry here would be reported as one.
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Gives -1 for a byte that is no hex digit; decode_hex_escape relies on the sign to tell.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Would `value * 10 + digit` pass `limit`?
template <class T>
bool grows_past(T value, T digit, T limit) {
    // Compares without multiplying, so the test itself cannot overflow. For the unsigned 64-bit
    // limit 18446744073709551615, limit / 10 is 1844674407370955161 and limit % 10 is 5: that
    // value followed by 5 still fits, followed by 6 it does not.
    return value >= limit / 10 && (value > limit / 10 || digit > limit % 10);
}

}  // namespace

// --- places -----------------------------------------------------------------

JsonError Reader::error_at(std::size_t index, std::string_view message) const {
    const std::string_view before = text_.substr(0, index);
    const std::size_t last_break = before.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    const auto breaks = static_cast<std::size_t>(
        std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    return JsonError{std::string(message), breaks + 1, index - line_start};
}

JsonError Reader::error_here(std::string_view message) const { return error_at(index_, message); }

JsonError Reader::error_at_next(std::string_view message) const {
    // Capped at the text's size, so at the end of the text this gives the same place as
    // error_here.
    return error_at(std::min(text_.size(), index_ + 1), message);
}

JsonError Reader::with_position(JsonError error) const {
    if (error.line != 0) return error;
    return error_here(error.message);
}

int Reader::peek_after_whitespace() {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        // The cast keeps bytes from 0x80 up positive where char is signed; otherwise 0xFF would
        // look like the -1 for the end of the text. The byte is not consumed, so peeking twice
        // gives the same answer.
        if (!is_whitespace(c)) return static_cast<unsigned char>(c);
        ++index_;
    }
    return -1;
}

// The caller has already consumed the first letter, so `rest` is "ull" for null. What follows the
// word is not looked at: in "nullx" the x is left for the next read, or finish, to refuse.
Expected<void, JsonError> Reader::read_ident(std::string_view rest) {
    for (char expected : rest) {
        if (index_ >= text_.size()) return unexpected(error_here(syntax::eof_value));
        // The byte is consumed before it is compared, so a mismatch is reported at the wrong byte
        // itself.
        if (text_[index_++] != expected) return unexpected(error_here(syntax::expected_ident));
    }
    return {};
}

// --- numbers ----------------------------------------------------------------

// At the first digit (after the sign). Integers stay exact while they fit in
// 64 bits; anything longer, or with a fraction or an exponent, is a double.
Expected<Number, JsonError> Reader::parse_number(bool positive) {
    // A negative number's text starts one byte back, which requires that the caller has just
    // consumed the '-'. The sign has to be inside the range that is converted to a double later.
    const std::size_t start = positive ? index_ : index_ - 1;
    if (index_ >= text_.size()) return unexpected(error_here(syntax::eof_value));
    const char first = text_[index_++];
    std::uint64_t significand = 0;
    if (first == '0') {
        // A leading zero must stand alone, so "01" is refused at the 1. "0", "0.5" and "0e3" pass
        // on.
        if (index_ < text_.size() && is_digit(text_[index_])) return unexpected(error_at_next(syntax::invalid_number));
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (index_ < text_.size() && is_digit(text_[index_])) {
            const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
            // Tested before the digit is added, because the unsigned product would wrap silently.
            // The remaining integer digits are then passed over and the number is converted from
            // its text, not from the partial `significand`.
            if (grows_past(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
                while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
                return parse_fraction_and_exponent(start, positive, false);
            }
            ++index_;
            significand = significand * 10 + digit;
        }
    } else {
        return unexpected(error_here(syntax::invalid_number));
    }
    if (index_ < text_.size()) {
        const char next = text_[index_];
        // At this point the significand is 0 only for a lone "0", which is what `zero_digits`
        // tells the next method.
        if (next == '.' || next == 'e' || next == 'E')
            return parse_fraction_and_exponent(start, positive, significand == 0);
    }
    // Digits without fraction or exponent that got this far fit in 64 bits and stay exact.
    if (positive) return Number::from_unsigned(significand);
    // -0 and magnitudes beyond the 64-bit range are floats.
    constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
    // An integer has no negative zero, so -0 must become a double to keep its sign.
    // -9223372036854775808 is still exact, while -9223372036854775809 becomes a double.
    if (significand == 0 || significand > most_negative) return Number::from_float(-static_cast<double>(significand));
    // The subtraction is done unsigned, where it wraps by definition. For a significand of 2^63 it
    // gives 2^63 again, which the cast turns into the lowest signed value; negating a signed 2^63
    // would not be representable.
    return Number::from_negative(static_cast<std::int64_t>(0 - significand));
}

// After the integer digits: an optional fraction and exponent; the whole
// text from `start` is then converted to the nearest double.
Expected<Number, JsonError> Reader::parse_fraction_and_exponent(std::size_t start, bool positive, bool zero_digits) {
    // Called with the index behind the integer digits. After a 64-bit overflow there may be no
    // fraction or exponent at all; both blocks are then passed by and only the conversion remains.
    const std::size_t size = text_.size();
    bool all_zero = zero_digits;
    // Decimal magnitude, to tell an overflow from an underflow.
    std::int64_t magnitude = 0;
    {
        // The digits are counted again from the text because a caller whose integer overflowed has
        // no usable value. `start` may stand on the '-', which is no digit.
        std::size_t digit_start = positive ? start : start + 1;
        std::size_t integer_end = digit_start;
        while (integer_end < size && is_digit(text_[integer_end])) ++integer_end;
        // A lone "0" adds nothing to the magnitude, so it stays 0 and the zeros after the point
        // can count downwards. 123.4 has magnitude 3 and 0.00123 has -2.
        if (!(integer_end - digit_start == 1 && text_[digit_start] == '0'))
            magnitude = static_cast<std::int64_t>(integer_end - digit_start);
    }
    if (index_ < size && text_[index_] == '.') {
        ++index_;
        const std::size_t fraction_start = index_;
        // Zeros lower the magnitude only while nothing but zeros has been met. In 1.001 the
        // integer part has already set it to 1, so the fraction leaves it alone.
        bool leading = magnitude == 0;
        while (index_ < size && is_digit(text_[index_])) {
            if (text_[index_] != '0') {
                all_zero = false;
                leading = false;
            } else if (leading) {
                --magnitude;
            }
            ++index_;
        }
        // A point needs at least one digit after it: "1.x" is an invalid number at the x, and "1."
        // at the end of the text is an unexpected end.
        if (index_ == fraction_start) {
            if (index_ < size) return unexpected(error_at_next(syntax::invalid_number));
            return unexpected(error_at_next(syntax::eof_value));
        }
    }
    if (index_ < size && (text_[index_] == 'e' || text_[index_] == 'E')) {
        ++index_;
        bool positive_exponent = true;
        if (index_ < size && (text_[index_] == '+' || text_[index_] == '-')) {
            positive_exponent = text_[index_] == '+';
            ++index_;
        }
        if (index_ >= size) return unexpected(error_here(syntax::eof_value));
        const char first = text_[index_++];
        // The byte was consumed first, so "1ex" is reported at the x.
        if (!is_digit(first)) return unexpected(error_here(syntax::invalid_number));
        std::int32_t exponent = first - '0';
        while (index_ < size && is_digit(text_[index_])) {
            const std::int32_t digit = text_[index_++] - '0';
            // The exponent itself no longer fits in 32 bits. A non-zero number with a positive
            // exponent is refused as out of range; with a negative one it becomes zero, and so
            // does 0e99999999999, because `all_zero` holds whatever the exponent. The digits left
            // over must still be consumed, or the next read would start in the middle of the
            // number.
            if (grows_past(exponent, digit, std::numeric_limits<std::int32_t>::max())) {
                if (!all_zero && positive_exponent) return unexpected(error_here(syntax::number_out_of_range));
                while (index_ < size && is_digit(text_[index_])) ++index_;
                return Number::from_float(positive ? 0.0 : -0.0);
            }
            exponent = exponent * 10 + digit;
        }
        // Widened to 64 bits, so adding the digit count to an exponent near the 32-bit limit
        // cannot overflow.
        magnitude += positive_exponent ? exponent : -static_cast<std::int64_t>(exponent);
    }
    double value = 0.0;
    const char* first = text_.data() + start;
    // from_chars reads its own '-' and does not depend on the locale. The grammar has been checked
    // by now, so the range given is exactly the number's text.
    const auto result = std::from_chars(first, text_.data() + index_, value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports too large and too small with the same code and leaves `value` alone,
        // so the magnitude decides. 1e400 has 1 + 400 = 401 and is refused; 1e-400 has 1 - 400 =
        // -399 and becomes a zero with the number's sign.
        if (magnitude > 0) return unexpected(error_here(syntax::number_out_of_range));
        value = positive ? 0.0 : -0.0;
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        return unexpected(error_here(syntax::number_out_of_range));
    }
    return Number::from_float(value);
}

// --- strings ----------------------------------------------------------------

// After the opening quotation mark.
Expected<std::string_view, JsonError> Reader::parse_string() {
    const std::size_t size = text_.size();
    // `start` is the beginning of the run not yet copied to `scratch_`. While `copied` is false it
    // is also the beginning of the whole string.
    std::size_t start = index_;
    bool copied = false;
    std::uint64_t seen_bytes = 0;
    for (;;) {
        // The word loop halts on a stop or where fewer than eight bytes are left; the byte loop
        // then covers that tail and leaves at once if a stop is already there.
        index_ = skip_plain_words(text_, index_, seen_bytes);
        while (index_ < size) {
            const auto byte = static_cast<unsigned char>(text_[index_]);
            if (string_stops[byte]) break;
            seen_bytes |= byte;
            ++index_;
        }
        // The text ended before a closing quotation mark.
        if (index_ == size) return unexpected(error_here(syntax::eof_string));
        const char stop = text_[index_];
        if (stop == '"') {
            std::string_view result;
            if (!copied) {
                // Without escapes the result is a view into the text, and `scratch_` is not
                // touched.
                result = text_.substr(start, index_ - start);
            } else {
                scratch_.append(text_.substr(start, index_ - start));
                result = scratch_;
            }
            // The quotation mark is consumed before the check, so bad UTF-8 is reported at the end
            // of the string and not at the offending byte.
            ++index_;
            // Or-ing the bytes together keeps a high bit if one of them had it, so a pure ASCII
            // string needs no validation. Bytes written by escapes are not in `seen_bytes`;
            // parse_unicode_escape refuses surrogates that do not pair up before it writes.
            if ((seen_bytes & high_bits) != 0 && !text::is_valid_utf8(result))
                return unexpected(error_here(syntax::invalid_unicode_code_point));
            return result;
        }
        if (stop == '\\') {
            if (!copied) {
                // Cleared at the first escape only. This is the moment when a view from an earlier
                // string with escapes loses its content.
                scratch_.clear();
                copied = true;
            }
            // The plain run before the backslash must go in ahead of the decoded character. For
            // a\nb written with an escape, "a" is appended here, parse_escape adds the line break,
            // and "b" follows from the new `start`.
            scratch_.append(text_.substr(start, index_ - start));
            ++index_;
            TRY(parse_escape());
            start = index_;
            continue;
        }
        // The only stop left is a control character; it is consumed so that the error lands on it.
        ++index_;
        return unexpected(error_here(syntax::control_character));
    }
}

// Called with the backslash consumed. Appends the decoded character to `scratch_`, which
// parse_string has already filled up to this point.
Expected<void, JsonError> Reader::parse_escape() {
    if (index_ >= text_.size()) return unexpected(error_here(syntax::eof_string));
    const char c = text_[index_++];
    switch (c) {
        case '"': scratch_.push_back('"'); return {};
        case '\\': scratch_.push_back('\\'); return {};
        case '/': scratch_.push_back('/'); return {};
        case 'b': scratch_.push_back('\b'); return {};
        case 'f': scratch_.push_back('\f'); return {};
        case 'n': scratch_.push_back('\n'); return {};
        case 'r': scratch_.push_back('\r'); return {};
        case 't': scratch_.push_back('\t'); return {};
        case 'u': return parse_unicode_escape();
        default: return unexpected(error_here(syntax::invalid_escape));
    }
}

Expected<std::uint16_t, JsonError> Reader::decode_hex_escape() {
    // The index never passes the size here, so the subtraction cannot wrap. Moving to the end
    // places the error at the last byte of the text.
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        return unexpected(error_here(syntax::eof_string));
    }
    int value = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(text_[index_ + static_cast<std::size_t>(i)]);
        valid = valid && digit >= 0;
        // The mask turns the -1 of a bad digit into 15, so no negative number enters the shift;
        // `valid` then discards the result. "00e9" gives 0x00E9.
        value = (value << 4) | (digit & 0xF);
    }
    // All four bytes are consumed before the verdict, so a bad digit is reported at the last of
    // the four, wherever it stood.
    index_ += 4;
    if (!valid) return unexpected(error_here(syntax::invalid_escape));
    return static_cast<std::uint16_t>(value);
}

// A \u escape; characters beyond the basic plane come as a surrogate pair.
Expected<void, JsonError> Reader::parse_unicode_escape() {
    TRY_ASSIGN(const std::uint16_t unit, decode_hex_escape());
    // The second half of a pair cannot come first.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return unexpected(error_here(syntax::lone_leading_surrogate));
    // Outside the range of first halves, the unit is the whole character.
    if (unit < 0xD800 || unit > 0xDBFF) {
        text::append_utf8(scratch_, unit);
        return {};
    }
    for (const char expected : {'\\', 'u'}) {
        if (index_ >= text_.size()) return unexpected(error_here(syntax::eof_string));
        if (text_[index_++] != expected) return unexpected(error_here(syntax::unexpected_end_of_hex_escape));
    }
    TRY_ASSIGN(const std::uint16_t low, decode_hex_escape());
    if (low < 0xDC00 || low > 0xDFFF) return unexpected(error_here(syntax::lone_leading_surrogate));
    // Each half carries ten bits. For D83D DE00 these are 0x3D and 0x200: 0x3D << 10 is 0xF400,
    // or-ed with 0x200 gives 0xF600, and adding 0x10000 gives 0x1F600.
    text::append_utf8(scratch_, ((static_cast<std::uint32_t>(unit) - 0xD800) << 10 | (low - 0xDC00u)) + 0x10000);
    return {};
}

// --- skipping ---------------------------------------------------------------
// A skipped value is checked for form only: its strings are not decoded and
// its numbers not converted, so a skipped value costs no allocation.

Expected<void, JsonError> Reader::ignore_string() {
    const std::size_t size = text_.size();
    // skip_plain_words needs somewhere to gather the bytes; nothing reads them here, as UTF-8 is
    // not checked in a skipped string.
    std::uint64_t passed = 0;
    for (;;) {
        index_ = skip_plain_words(text_, index_, passed);
        while (index_ < size && !string_stops[static_cast<unsigned char>(text_[index_])]) ++index_;
        if (index_ == size) return unexpected(error_here(syntax::eof_string));
        const char stop = text_[index_];
        if (stop == '"') {
            ++index_;
            return {};
        }
        if (stop != '\\') return unexpected(error_here(syntax::control_character));
        ++index_;
        TRY(ignore_escape());
    }
}

Expected<void, JsonError> Reader::ignore_escape() {
    if (index_ >= text_.size()) return unexpected(error_here(syntax::eof_string));
    switch (text_[index_++]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': return {};
        case 'u': {
            // The four digits are checked and their value dropped, so surrogates are not matched
            // into pairs here.
            TRY(decode_hex_escape());
            return {};
        }
        default: return unexpected(error_here(syntax::invalid_escape));
    }
}

Expected<void, JsonError> Reader::ignore_number() {
    const std::size_t size = text_.size();
    // At the end of the text '\0' stands in for the missing byte and falls through to the
    // invalid-number branch. The caller has consumed a '-' if there was one.
    const char first = index_ < size ? text_[index_] : '\0';
    if (index_ < size) ++index_;
    if (first == '0') {
        if (index_ < size && is_digit(text_[index_])) return unexpected(error_at_next(syntax::invalid_number));
    } else if (first >= '1' && first <= '9') {
        while (index_ < size && is_digit(text_[index_])) ++index_;
    } else {
        return unexpected(error_here(syntax::invalid_number));
    }
    return ignore_fraction_and_exponent();
}

Expected<void, JsonError> Reader::ignore_fraction_and_exponent() {
    const std::size_t size = text_.size();
    if (index_ < size && text_[index_] == '.') {
        ++index_;
        const std::size_t fraction_start = index_;
        while (index_ < size && is_digit(text_[index_])) ++index_;
        if (index_ == fraction_start) return unexpected(error_at_next(syntax::invalid_number));
    }
    if (index_ < size && (text_[index_] == 'e' || text_[index_] == 'E')) {
        ++index_;
        if (index_ < size && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
        const char first = index_ < size ? text_[index_] : '\0';
        if (index_ < size) ++index_;
        // As for the first digit of a number, '\0' makes a missing exponent digit fail this test.
        if (!is_digit(first)) return unexpected(error_here(syntax::invalid_number));
        while (index_ < size && is_digit(text_[index_])) ++index_;
    }
    return {};
}

// Walks the value without recursion: `open` holds the brackets still open.
Expected<void, JsonError> Reader::skip_value() {
    // Cannot overflow: enter_nested fails at the 128th level, so at most 127 brackets are stored,
    // fewer when the skipped value is itself nested.
    std::array<char, recursion_limit> open{};
    std::size_t depth = 0;
    const int depth_on_entry = remaining_depth_;
    for (;;) {
        // One value.
        const int next = peek_after_whitespace();
        bool opened = false;
        switch (next) {
            case -1: return unexpected(error_at_next(syntax::eof_value));
            case 'n':
                advance();
                TRY(read_ident("ull"));
                break;
            case 't':
                advance();
                TRY(read_ident("rue"));
                break;
            case 'f':
                advance();
                TRY(read_ident("alse"));
                break;
            case '-':
                advance();
                TRY(ignore_number());
                break;
            case '"':
                advance();
                TRY(ignore_string());
                break;
            case '[':
            case '{':
                // enter_nested consumes the bracket itself, hence no advance here. It also draws
                // on the same depth allowance as the recursive reads.
                TRY(enter_nested());
                open[depth++] = static_cast<char>(next);
                opened = true;
                break;
            default:
                if (next >= '0' && next <= '9') {
                    TRY(ignore_number());
                    break;
                }
                return unexpected(error_at_next(syntax::expected_value));
        }
        // A plain value with no bracket open is the whole value. Past this point `depth` is at
        // least 1, which open[depth - 1] relies on.
        if (depth == 0) return {};

        // Then the separators and closing brackets up to the next value.
        bool accept_comma = !opened;
        // Goes round once for each closing bracket, so a run such as "]]}" is handled here. It
        // leaves on a comma, or right after an opening bracket when something other than its
        // closing bracket follows.
        for (;;) {
            const char frame = open[depth - 1];
            const int c = peek_after_whitespace();
            if (c == ',' && accept_comma) {
                advance();
                break;
            }
            const bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
            if (!closes) {
                if (c < 0) return unexpected(error_at_next(frame == '[' ? syntax::eof_list : syntax::eof_object));
                // Right behind an opening bracket a comma is not accepted either; "[," leaves the
                // loop and the comma is refused as a value.
                if (accept_comma)
                    return unexpected(error_at_next(frame == '[' ? syntax::expected_list_comma_or_end
                                                                 : syntax::expected_object_comma_or_end));
                break;
            }
            advance();
            leave_nested();
            if (--depth == 0) {
                remaining_depth_ = depth_on_entry;
                return {};
            }
            // The value just closed is an element or member of the bracket around it, so a comma
            // may now follow.
            accept_comma = true;
        }

        // For an object the key and colon are consumed here, so the top of the loop meets a value
        // whichever bracket is open.
        if (open[depth - 1] == '{') {
            const int key = peek_after_whitespace();
            if (key < 0) return unexpected(error_at_next(syntax::eof_object));
            if (key != '"') return unexpected(error_at_next(syntax::key_must_be_a_string));
            advance();
            TRY(ignore_string());
            const int colon = peek_after_whitespace();
            if (colon < 0) return unexpected(error_at_next(syntax::eof_object));
            if (colon != ':') return unexpected(error_at_next(syntax::expected_colon));
            advance();
        }
    }
}

// --- typed values -------------------------------------------------------------

JsonError Reader::invalid_type(std::string_view expected) {
    // White space is not skipped, so the caller must have peeked first.
    const int next = index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1;
    std::string found;
    switch (next) {
        case 'n': {
            advance();
            // A malformed value is reported by its own syntax error, which takes precedence over
            // the wrong type.
            if (auto read = read_ident("ull"); !read) return std::move(read).error();
            found = "null";
            break;
        }
        case 't':
        case 'f': {
            advance();
            if (auto read = read_ident(next == 't' ? "rue" : "alse"); !read) return std::move(read).error();
            found = next == 't' ? "boolean `true`" : "boolean `false`";
            break;
        }
        case '"': {
            advance();
            auto text = parse_string();
            if (!text) return std::move(text).error();
            found = describe_string(*text);
            break;
        }
        // Arrays and objects are named without being read, so their bracket stays unconsumed and
        // the error is placed just before it.
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: {
            if (next == '-' || (next >= '0' && next <= '9')) {
                if (next == '-') advance();
                auto number = parse_number(next != '-');
                if (!number) return std::move(number).error();
                found = describe_number(*number);
                break;
            }
            return error_at_next(syntax::expected_value);
        }
    }
    return error_here(invalid_type_message(found, expected));
}

Expected<void, JsonError> Reader::read_null(std::string_view expected) {
    const int next = peek_after_whitespace();
    if (next < 0) return unexpected(error_at_next(syntax::eof_value));
    if (next != 'n') return unexpected(invalid_type(expected));
    advance();
    return read_ident("ull");
}

Expected<bool, JsonError> Reader::consume_null() {
    // The end of the text also gives false, leaving the next read to report it.
    if (peek_after_whitespace() != 'n') return false;
    advance();
    TRY(read_ident("ull"));
    return true;
}

Expected<bool, JsonError> Reader::read_bool(std::string_view expected) {
    const int next = peek_after_whitespace();
    if (next < 0) return unexpected(error_at_next(syntax::eof_value));
    if (next == 't') {
        advance();
        TRY(read_ident("rue"));
        return true;
    }
    if (next == 'f') {
        advance();
        TRY(read_ident("alse"));
        return false;
    }
    return unexpected(invalid_type(expected));
}

Expected<std::string_view, JsonError> Reader::read_string(std::string_view expected) {
    const int next = peek_after_whitespace();
    if (next < 0) return unexpected(error_at_next(syntax::eof_value));
    if (next != '"') return unexpected(invalid_type(expected));
    advance();
    return parse_string();
}

Expected<Number, JsonError> Reader::read_number(std::string_view expected) {
    const int next = peek_after_whitespace();
    if (next < 0) return unexpected(error_at_next(syntax::eof_value));
    if (next == '-') {
        // parse_number starts at the first digit and finds the sign one byte back, so the '-' has
        // to be consumed first.
        advance();
        return parse_number(false);
    }
    if (next >= '0' && next <= '9') return parse_number(true);
    return unexpected(invalid_type(expected));
}

Expected<Value, JsonError> Reader::read_value() {
    const int next = peek_after_whitespace();
    switch (next) {
        case -1: return unexpected(error_at_next(syntax::eof_value));
        case 'n':
            advance();
            TRY(read_ident("ull"));
            return Value();
        case 't':
            advance();
            TRY(read_ident("rue"));
            return Value(true);
        case 'f':
            advance();
            TRY(read_ident("alse"));
            return Value(false);
        case '"': {
            advance();
            TRY_ASSIGN(const std::string_view text, parse_string());
            return Value(text);
        }
        case '[': {
            // read_value calls itself for elements and members; the limit in enter_nested is what
            // bounds the call stack.
            TRY(enter_nested());
            Array elements;
            bool first = true;
            for (;;) {
                TRY_ASSIGN(const bool more, next_element(first));
                if (!more) break;
                TRY_ASSIGN(Value element, read_value());
                elements.push_back(std::move(element));
            }
            // Gives back the level taken above, so siblings do not add up: a long list of small
            // arrays stays within the limit. The closing bracket is still unread and end_array
            // takes it.
            leave_nested();
            TRY(end_array());
            return Value(std::move(elements));
        }
        case '{': {
            TRY(enter_nested());
            Object members;
            // True only one level down from a fresh reader, where 128 has become 127.
            const bool outermost = remaining_depth_ == recursion_limit - 1;
            bool first = true;
            for (;;) {
                TRY_ASSIGN(const auto key, next_key(first));
                if (!key) break;
                // Copied at once, because `key` may be a view into `scratch_`, which reading the
                // member's value can overwrite.
                std::string name(*key);
                // Set before the value is read, so that repeats inside it are told with the right
                // member. {"a":{"b":1,"b":2}} tells member a, key b; {"a":1,"a":2} tells a for
                // both.
                if (repeated_ && outermost) outer_member_ = name;
                TRY(object_colon());
                TRY_ASSIGN(Value member, read_value());
                // Inserts an empty place, or finds the one an earlier equal key made. As the value
                // has been read by now, repeats inside it are told before the repeat of its own
                // key. A key that stands three times is told twice.
                const auto [place, inserted] = members.try_emplace(std::move(name));
                if (!inserted && repeated_) repeated_->push_back(RepeatedKey{outer_member_, place->first});
                // Done for new and repeated keys alike, which is how the last value wins.
                place->second = std::move(member);
            }
            leave_nested();
            TRY(end_object());
            return Value(std::move(members));
        }
        default:
            if (next == '-' || (next >= '0' && next <= '9')) {
                if (next == '-') advance();
                TRY_ASSIGN(const Number number, parse_number(next != '-'));
                return Value(number);
            }
            return unexpected(error_at_next(syntax::expected_value));
    }
}

// --- arrays and objects -------------------------------------------------------

Expected<void, JsonError> Reader::enter_nested() {
    // The count starts at 128 and fails on reaching 0, so 127 levels pass. The bracket is not
    // consumed on failure, and the error is placed on it.
    if (--remaining_depth_ == 0) return unexpected(error_at_next(syntax::recursion_limit_exceeded));
    advance();
    return {};
}

Expected<bool, JsonError> Reader::next_element(bool& first) {
    int next = peek_after_whitespace();
    if (next == ']') return false;
    // A comma counts as a separator only after a first element. In "[,1]" it is taken for the
    // start of an element, and reading that element reports it.
    if (next == ',' && !first) {
        advance();
        next = peek_after_whitespace();
    } else if (next >= 0) {
        if (!first) return unexpected(error_at_next(syntax::expected_list_comma_or_end));
        // Cleared here, so the caller must pass the same variable on each call for one array.
        first = false;
    } else {
        return unexpected(error_at_next(syntax::eof_list));
    }
    // A closing bracket directly after the opening one or an element has returned false above, so
    // one seen here follows a comma.
    if (next == ']') return unexpected(error_at_next(syntax::trailing_comma));
    if (next < 0) return unexpected(error_at_next(syntax::eof_value));
    return true;
}

// After next_element has returned false this just consumes the bracket. The other branches serve a
// caller that stops before the elements run out.
Expected<void, JsonError> Reader::end_array() {
    const int next = peek_after_whitespace();
    if (next == ']') {
        advance();
        return {};
    }
    if (next == ',') {
        advance();
        if (peek_after_whitespace() == ']') return unexpected(error_at_next(syntax::trailing_comma));
        return unexpected(error_at_next(syntax::trailing_characters));
    }
    if (next < 0) return unexpected(error_at_next(syntax::eof_list));
    return unexpected(error_at_next(syntax::trailing_characters));
}

Expected<std::optional<std::string_view>, JsonError> Reader::next_key(bool& first) {
    int next = peek_after_whitespace();
    // An empty optional, not an empty view, marks the end, since "" is a valid key.
    if (next == '}') return std::optional<std::string_view>();
    if (next == ',' && !first) {
        advance();
        next = peek_after_whitespace();
    } else if (next >= 0) {
        if (!first) return unexpected(error_at_next(syntax::expected_object_comma_or_end));
        first = false;
    } else {
        return unexpected(error_at_next(syntax::eof_object));
    }
    if (next == '"') {
        advance();
        // Only the key is consumed; the caller must go on with object_colon before it reads the
        // value.
        TRY_ASSIGN(const std::string_view key, parse_string());
        return std::optional<std::string_view>(key);
    }
    if (next == '}') return unexpected(error_at_next(syntax::trailing_comma));
    if (next < 0) return unexpected(error_at_next(syntax::eof_value));
    return unexpected(error_at_next(syntax::key_must_be_a_string));
}

Expected<void, JsonError> Reader::object_colon() {
    const int next = peek_after_whitespace();
    if (next == ':') {
        advance();
        return {};
    }
    if (next < 0) return unexpected(error_at_next(syntax::eof_object));
    return unexpected(error_at_next(syntax::expected_colon));
}

Expected<void, JsonError> Reader::end_object() {
    const int next = peek_after_whitespace();
    if (next == '}') {
        advance();
        return {};
    }
    // The comma is reported without being consumed or looking at what follows it, unlike in
    // end_array.
    if (next == ',') return unexpected(error_at_next(syntax::trailing_comma));
    if (next < 0) return unexpected(error_at_next(syntax::eof_object));
    return unexpected(error_at_next(syntax::trailing_characters));
}

Expected<void, JsonError> Reader::finish() {
    if (peek_after_whitespace() >= 0) return unexpected(error_at_next(syntax::trailing_characters));
    return {};
}

Expected<Value, JsonError> parse_value(std::string_view text) {
    Reader reader(text);
    TRY_ASSIGN(Value value, reader.read_value());
    // Without this step the text "1 2" would pass as 1.
    TRY(reader.finish());
    return value;
}

Expected<Value, JsonError> parse_value(std::string_view text, std::vector<RepeatedKey>& repeated) {
    Reader reader(text);
    // Must come before read_value, which tells repeats only while `repeated_` is set. The list is
    // appended to and not cleared, and repeats found before an error stay in it.
    reader.tell_repeated_keys(repeated);
    TRY_ASSIGN(Value value, reader.read_value());
    TRY(reader.finish());
    return value;
}

}  // namespace mirrovane::json
