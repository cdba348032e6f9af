/*
 * Builds JSON text in one string, token by token. Keys and values pass through before_value, which
 * puts any comma and, in the stored layout, the line break ahead of them. It relies on levels_,
 * with one entry per open container, and on after_key_, set while a key waits for its value.
 * Callers must pair each begin with its own end and follow each key with one value. The
 * whole-value helpers drive the same calls by walking a Value.
 */
#include "core/json/writer.h"

#include <array>
#include <cmath>

#include "core/json/number_text.h"
#include "core/json/plain_runs.h"
#include "core/json/value.h"

namespace mirrovane::json {

namespace {

// Bytes written as an escape: the quotation mark, the backslash and every
// control character; everything else, non-ASCII included, as it is.
constexpr std::array<bool, 256> needs_escape = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

void append_decimal(std::string& out, std::uint64_t value, bool negative) {
    // The longest 64-bit value has 20 digits, so 24 bytes also hold the sign. Digits are filled in
    // from the end, lowest first.
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* begin = end;
    do {
        *--begin = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) *--begin = '-';
    out.append(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

void append_escaped_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Bytes that need no escape are copied in runs. For a"b the run a is appended at the quotation
    // mark, run_start moves to 2, and b is appended after the loop.
    std::size_t run_start = 0;
    std::uint64_t passed = 0;
    for (std::size_t index = 0;; ++index) {
        index = skip_plain_words(text, index, passed);
        while (index < text.size() && !needs_escape[static_cast<unsigned char>(text[index])]) ++index;
        if (index == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[index]);
        out.append(text.data() + run_start, index - run_start);
        run_start = index + 1;
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out.push_back('"');
}

void Writer::indent() {
    out_.push_back('\n');
    out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
    // The key has already written the comma and indentation, so its value must follow on the same
    // line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) out_.push_back(',');
    // Cleared by the first member or element, so that the next one gets a comma and close knows
    // the container has content.
    level.empty = false;
    if (layout_ == Layout::Stored) indent();
}

void Writer::open(char bracket, bool is_object) {
    before_value();
    out_.push_back(bracket);
    levels_.push_back(Level{is_object, true});
}

void Writer::close(char bracket) {
    const bool empty = levels_.back().empty;
    // The level is popped before indenting, which lines the bracket up with the line that opened
    // it. An empty container stays {} or [] in both layouts.
    levels_.pop_back();
    if (!empty && layout_ == Layout::Stored) indent();
    out_.push_back(bracket);
}

void Writer::begin_object() { open('{', true); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('[', false); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
    // Must run while after_key_ is still false, or the comma between members would be lost.
    before_value();
    append_escaped_string(out_, name);
    out_ += layout_ == Layout::Stored ? ": " : ":";
    after_key_ = true;
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    append_decimal(out_, value, false);
}

void Writer::signed_integer(std::int64_t value) {
    before_value();
    // Negating as unsigned avoids overflow for the lowest value, whose magnitude 2^63 does not fit
    // in int64_t.
    const auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    append_decimal(out_, magnitude, value < 0);
}

namespace {

// A template keeps a float a float: widened to double, 0.1f would need 0.10000000149011612 to read
// back the same.
template <class F>
void append_number(std::string& out, F number) {
    // JSON has no form for these; readers refuse them before they get here.
    if (!std::isfinite(number)) out += "null";
    else append_shortest(out, number);
}

}  // namespace

void Writer::float32(float value) {
    before_value();
    append_number(out_, value);
}

void Writer::float64(double value) {
    before_value();
    append_number(out_, value);
}

void Writer::string(std::string_view text) {
    before_value();
    append_escaped_string(out_, text);
}

void Writer::string_needing_no_escapes(std::string_view text) {
    before_value();
    out_.push_back('"');
    out_.append(text);
    out_.push_back('"');
}

// Recurses once per nesting level, so stack use grows with the depth of the value. Members come
// out in the map's key order, which gives equal objects equal text.
void Writer::value(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null: null(); break;
        case Value::Type::Bool: boolean(value.as_bool()); break;
        case Value::Type::Number: {
            const Number& number = value.as_number();
            switch (number.kind) {
                case Number::Kind::Unsigned: unsigned_integer(number.unsigned_value); break;
                case Number::Kind::Negative: signed_integer(number.negative_value); break;
                case Number::Kind::Float: float64(number.float_value); break;
            }
            break;
        }
        case Value::Type::String: string(value.as_string()); break;
        case Value::Type::Array:
            begin_array();
            // The parameter hides the method of the same name, hence this->.
            for (const Value& element : value.as_array()) this->value(element);
            end_array();
            break;
        case Value::Type::Object:
            begin_object();
            for (const auto& [name, member] : value.as_object()) {
                key(name);
                this->value(member);
            }
            end_object();
            break;
    }
}

std::string to_compact(const Value& value) {
    Writer writer(Layout::Compact);
    writer.value(value);
    return writer.take();
}

std::string to_stored(const Value& value) {
    Writer writer(Layout::Stored);
    writer.value(value);
    return writer.take();
}

}  // namespace mirrovane::json
