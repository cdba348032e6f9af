/*
 * Looks up object members and turns values into the short phrases that error messages use.
 * describe_value chooses by type and hands numbers and strings on to describe_number and
 * describe_string. A string first goes through quoted_value_part and is then read scalar by
 * scalar, so that characters a reader could not see come out as escapes. The phrases are new
 * strings, while find returns a pointer into the object itself.
 */
#include "core/json/value.h"

#include <unicode/uchar.h>

#include "core/json/messages.h"
#include "core/json/number_text.h"

namespace mirrovane::json {

double Number::as_double() const {
    switch (kind) {
        // Above 2^53 the result may be rounded, as a double holds 53 significant bits.
        case Kind::Unsigned: return static_cast<double>(unsigned_value);
        case Kind::Negative: return static_cast<double>(negative_value);
        case Kind::Float: return float_value;
    }
    return 0.0;
}

const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const Object& object = as_object();
    // The map's std::less<> lets a string_view be looked up without building a std::string.
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

namespace {

// One scalar value of `text` at `index`, advancing `index`; a byte that starts
// no valid sequence stands for itself as U+FFFD.
char32_t next_scalar(std::string_view text, std::size_t& index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    // Length 0 marks a continuation byte, which cannot start a sequence. For E2 80 8B the length
    // is 3, the mask 0x7F >> 3 keeps 2 of the lead, and the next bytes add six bits each: 0x80,
    // then 0x200B.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || index + length > text.size()) {
        ++index;
        return 0xFFFD;
    }
    char32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[index + i]);
        if ((byte & 0xC0) != 0x80) {
            // Only the lead byte is passed, so the byte that broke the sequence is read again: in
            // E2 41 the letter A still shows.
            ++index;
            return 0xFFFD;
        }
        scalar = (scalar << 6) | (byte & 0x3F);
    }
    index += length;
    return scalar;
}

// The characters a debug rendering of a text spells as an escape: combining
// marks (which would join the quotation mark) and the unprintable categories.
bool shown_as_escape(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        // A no-break space (U+00A0) looks like a plain one, so it is escaped.
        case U_SPACE_SEPARATOR: return scalar != U' ';
        default: return false;
    }
}

void append_hex_escape(std::string& out, char32_t scalar) {
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[8];
    int length = 0;
    do {
        buffer[length++] = digits[scalar & 0xF];
        scalar >>= 4;
    } while (scalar != 0);
    out += "\\u{";
    while (length > 0) out.push_back(buffer[--length]);
    out.push_back('}');
}

}  // namespace

std::string describe_string(std::string_view found) {
    const std::string_view text = quoted_value_part(found);
    std::string out = "string \"";
    out.reserve(text.size() + 10);
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t start = index;
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out.push_back(static_cast<char>(byte));
            ++index;
            continue;
        }
        const char32_t scalar = next_scalar(text, index);
        switch (scalar) {
            case U'\0': out += "\\0"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            default:
                if (shown_as_escape(scalar)) append_hex_escape(out, scalar);
                else out.append(text.substr(start, index - start));
        }
    }
    // A shorter text means the value was cut; the mark goes inside the closing quotation mark.
    if (text.size() < found.size()) out += quoted_value_ellipsis;
    out.push_back('"');
    return out;
}

std::string describe_number(const Number& number) {
    switch (number.kind) {
        case Number::Kind::Unsigned: return "integer `" + std::to_string(number.unsigned_value) + "`";
        case Number::Kind::Negative: return "integer `" + std::to_string(number.negative_value) + "`";
        case Number::Kind::Float: {
            std::string out = "floating point `";
            append_shortest(out, number.float_value);
            out.push_back('`');
            return out;
        }
    }
    return {};
}

std::string describe_value(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null: return "null";
        case Value::Type::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
        case Value::Type::Number: return describe_number(value.as_number());
        case Value::Type::String: return describe_string(value.as_string());
        case Value::Type::Array: return "sequence";
        case Value::Type::Object: return "map";
    }
    return {};
}

}  // namespace mirrovane::json
