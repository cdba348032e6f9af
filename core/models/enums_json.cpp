/*
 * Reads an enumeration's text form as an index into a list of names, without knowing the
 * enumeration itself. There are two entry points, one for a reader over text and one for a parsed
 * value, and both accept the plain name or an object with one member. They share find_variant for
 * the lookup and unknown_variant_message for the failure. The typed templates in the header pass
 * in the names and cast the index back, so this code is compiled once for all enumerations.
 */
#include "core/models/enums_json.h"

#include "core/json/messages.h"

namespace mirrovane {

namespace {

// Words the list by its length: two names give "`a` or `b`", three give "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names) {
    std::string text;
    auto append_quoted = [&text](std::string_view name) {
        text.push_back('`');
        text.append(name);
        text.push_back('`');
    };
    switch (names.size()) {
        case 0: return "there are no variants";
        case 1: append_quoted(names[0]); break;
        case 2:
            append_quoted(names[0]);
            text.append(" or ");
            append_quoted(names[1]);
            break;
        default:
            text.append("one of ");
            for (std::size_t index = 0; index < names.size(); ++index) {
                if (index > 0) text.append(", ");
                append_quoted(names[index]);
            }
    }
    return text;
}

// Compares exactly, including case, so "Dark" does not match "dark". The tables are short enough
// for a linear search.
std::optional<std::size_t> find_variant(std::string_view text, std::span<const std::string_view> names) {
    for (std::size_t index = 0; index < names.size(); ++index)
        if (names[index] == text) return index;
    return std::nullopt;
}

// At the opening quotation mark of a variant's name.
Expected<std::size_t, JsonError> read_name(json::Reader& reader, std::span<const std::string_view> names) {
    // The words passed here name what was expected, for the reader's own error. The view is used
    // at once, before the reader is asked for anything more.
    TRY_ASSIGN(const std::string_view text, reader.read_string("variant identifier"));
    if (auto index = find_variant(text, names)) return *index;
    return unexpected(reader.error_here(unknown_variant_message(text, names)));
}

// {"name": null}, at the opening brace.
Expected<std::size_t, JsonError> read_object_form(json::Reader& reader, std::span<const std::string_view> names) {
    // Steps past the brace, so the next byte seen is the key's quotation mark or the reason for a
    // failure.
    TRY(reader.enter_nested());
    const int key = reader.peek_after_whitespace();
    if (key < 0) return unexpected(reader.error_at_next(json::syntax::eof_value));
    if (key == '}') return unexpected(reader.error_at_next(json::syntax::expected_value));
    // Checked before read_name, which must start at a quotation mark.
    if (key != '"') return unexpected(reader.error_at_next(json::syntax::key_must_be_a_string));
    TRY_ASSIGN(const std::size_t index, read_name(reader, names));
    TRY(reader.object_colon());
    TRY(reader.read_null("unit"));
    reader.leave_nested();
    // Unlike an ordinary object, the byte after the member is not consumed
    // before it is found wanting.
    const int closing = reader.peek_after_whitespace();
    // Only a closing brace completes the form. For {"dark": null, "light": null} the comma is met
    // here and reported as an expected value, with the reader still standing on it.
    if (closing == '}') {
        reader.advance();
        return index;
    }
    if (closing < 0) return unexpected(reader.error_here(json::syntax::eof_object));
    return unexpected(reader.error_here(json::syntax::expected_value));
}

}  // namespace

// Shared by both input forms, so a wrong name gives the same words whether it came from text or
// from a parsed value.
std::string unknown_variant_message(std::string_view found, std::span<const std::string_view> names) {
    std::string message = "unknown variant `";
    // The quoted part may be shorter than the name found; the comparison of sizes below then adds
    // the ellipsis, so a shortened name is not mistaken for the whole.
    const std::string_view quoted = json::quoted_value_part(found);
    message.append(quoted);
    if (quoted.size() < found.size()) message.append(json::quoted_value_ellipsis);
    message.append("`, expected ");
    message.append(expected_names(names));
    return message;
}

// Chooses the form from the first byte after white space without consuming it, because both
// helpers expect to start on that byte. A negative value means the input has ended.
Expected<std::size_t, JsonError> variant_from_json(json::Reader& reader, std::span<const std::string_view> names) {
    const int next = reader.peek_after_whitespace();
    if (next == '"') return read_name(reader, names);
    if (next == '{') return read_object_form(reader, names);
    if (next < 0) return unexpected(reader.error_at_next(json::syntax::eof_value));
    return unexpected(reader.error_at_next(json::syntax::expected_value));
}

Expected<std::size_t, std::string> variant_from_value(const json::Value& value,
                                                      std::span<const std::string_view> names) {
    if (value.is_string()) {
        if (auto index = find_variant(value.as_string(), names)) return *index;
        return unexpected(unknown_variant_message(value.as_string(), names));
    }
    if (!value.is_object()) return unexpected(json::invalid_type_of(value, "string or map"));
    const json::Object& object = value.as_object();
    // Checked before begin() is dereferenced, since an empty object has no first member.
    if (object.size() != 1) return unexpected(json::invalid_value_message("map", "map with a single key"));
    const auto& [name, member] = *object.begin();
    const auto index = find_variant(name, names);
    // The name is judged before the member's value, so {"x": 1} is reported as an unknown variant
    // and not as a wrong type. The reader's form keeps the same order.
    if (!index) return unexpected(unknown_variant_message(name, names));
    if (!member.is_null()) return unexpected(json::invalid_type_of(member, "unit"));
    return *index;
}

}  // namespace mirrovane
