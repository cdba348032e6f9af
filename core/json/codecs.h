#pragma once
// How one C++ type is read from JSON text, read from a parsed value and
// written: `Codec<T>` with these static functions
//
//     static Expected<void, JsonError> read(Reader&, T& out);       // text, placed errors
//     static Expected<void, std::string> read(const Value&, T& out); // value, bare message
//     static void write(Writer&, const T&);
//
// This file gives the codecs of the scalar types, optionals, lists, parsed
// values, UUIDs and timestamps. Enumerations get theirs from
// core/models/enums_json.h, records from their field tables (record.h).
//
// Expectations in messages, per type: "a string", "a boolean", "u16" (and the
// other integer names), "f32", "f64", "a sequence", "a formatted UUID string",
// "an RFC 3339 formatted date and time string". An optional takes null as
// none and otherwise reads its inner type.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/errors.h"
#include "core/json/messages.h"
#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/result.h"
#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane::json {

template <class T>
struct Codec;

// --- whole values -------------------------------------------------------------

template <class T>
Expected<T, JsonError> read_from_text(Reader& reader) {
    T value{};
    TRY(Codec<T>::read(reader, value));
    return value;
}

template <class T>
Expected<T, std::string> read_from_value(const Value& value) {
    T result{};
    TRY(Codec<T>::read(value, result));
    return result;
}

template <class T>
void write_value(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}

// A whole text holding one T followed by nothing but white space; for example
// the store's lists: read_document<std::vector<CloneInstance>>(text).
template <class T>
Expected<T, JsonError> read_document(std::string_view text) {
    Reader reader(text);
    TRY_ASSIGN(T value, read_from_text<T>(reader));
    TRY(reader.finish());
    return value;
}

template <class T>
std::string write_document(const T& value, Layout layout) {
    Writer writer(layout);
    Codec<T>::write(writer, value);
    return writer.take();
}

// The message for a parsed value of the wrong kind.
inline std::string invalid_type_of(const Value& value, std::string_view expected) {
    return invalid_type_message(describe_value(value), expected);
}

// Reads an array at the next value: `read_elements()` is called after the
// opening bracket and loops over Reader::next_element. Errors it returns
// without a place are placed after the closing bracket. Anything but an array
// is the invalid-type error for `expected`.
template <class ReadElements>
Expected<void, JsonError> read_array(Reader& reader, std::string_view expected, ReadElements&& read_elements) {
    const int next = reader.peek_after_whitespace();
    if (next < 0) return unexpected(reader.error_at_next(syntax::eof_value));
    if (next != '[') return unexpected(reader.invalid_type(expected));
    TRY(reader.enter_nested());
    Expected<void, JsonError> result = read_elements();
    reader.leave_nested();
    Expected<void, JsonError> closing = reader.end_array();
    if (!result) return unexpected(reader.with_position(std::move(result).error()));
    return closing;
}

// --- scalars ------------------------------------------------------------------

template <>
struct Codec<std::string> {
    static constexpr std::string_view expected = "a string";
    static Expected<void, JsonError> read(Reader& reader, std::string& out) {
        TRY_ASSIGN(const std::string_view text, reader.read_string(expected));
        out.assign(text);
        return {};
    }
    static Expected<void, std::string> read(const Value& value, std::string& out) {
        if (!value.is_string()) return unexpected(invalid_type_of(value, expected));
        out = value.as_string();
        return {};
    }
    static void write(Writer& writer, const std::string& text) { writer.string(text); }
};

template <>
struct Codec<bool> {
    static constexpr std::string_view expected = "a boolean";
    static Expected<void, JsonError> read(Reader& reader, bool& out) {
        TRY_ASSIGN(out, reader.read_bool(expected));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, bool& out) {
        if (!value.is_bool()) return unexpected(invalid_type_of(value, expected));
        out = value.as_bool();
        return {};
    }
    static void write(Writer& writer, bool flag) { writer.boolean(flag); }
};

template <class T>
constexpr std::string_view integer_type_name() {
    constexpr bool is_signed = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1: return is_signed ? "i8" : "u8";
        case 2: return is_signed ? "i16" : "u16";
        case 4: return is_signed ? "i32" : "u32";
        default: return is_signed ? "i64" : "u64";
    }
}

// Integers: a JSON integer within the type's range. Out of range is an
// invalid value; a fraction or exponent an invalid type.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Codec<T> {
    static constexpr std::string_view expected = integer_type_name<T>();

    // The message when `number` is no T, else nothing (and `out` is set).
    static std::optional<std::string> convert(const Number& number, T& out) {
        using Limits = std::numeric_limits<T>;
        switch (number.kind) {
            case Number::Kind::Unsigned:
                if (number.unsigned_value <= static_cast<std::uint64_t>(Limits::max())) {
                    out = static_cast<T>(number.unsigned_value);
                    return std::nullopt;
                }
                return invalid_value_message(describe_number(number), expected);
            case Number::Kind::Negative:
                if constexpr (std::is_signed_v<T>) {
                    if (number.negative_value >= static_cast<std::int64_t>(Limits::min())) {
                        out = static_cast<T>(number.negative_value);
                        return std::nullopt;
                    }
                }
                return invalid_value_message(describe_number(number), expected);
            case Number::Kind::Float: break;
        }
        return invalid_type_message(describe_number(number), expected);
    }
    static Expected<void, JsonError> read(Reader& reader, T& out) {
        TRY_ASSIGN(const Number number, reader.read_number(expected));
        if (auto fault = convert(number, out)) return unexpected(reader.error_here(*fault));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, T& out) {
        if (!value.is_number()) return unexpected(invalid_type_of(value, expected));
        if (auto fault = convert(value.as_number(), out)) return unexpected(std::move(*fault));
        return {};
    }
    static void write(Writer& writer, T number) {
        if constexpr (std::is_signed_v<T>) writer.signed_integer(number);
        else writer.unsigned_integer(number);
    }
};

// A 32-bit float: any JSON number, narrowed to the nearest float. A number
// that narrows to an infinity could never be written as JSON text, so it is
// refused here rather than stored and found unreadable later. The bound is
// where rounding to nearest stops at the largest float: its own shortest
// text, 3.4028235e38, lies above that float and must still read back.
template <>
struct Codec<float> {
    static constexpr std::string_view expected = "f32";
    static std::optional<std::string> convert(const Number& number, float& out) {
        switch (number.kind) {
            case Number::Kind::Unsigned: out = static_cast<float>(number.unsigned_value); return std::nullopt;
            case Number::Kind::Negative: out = static_cast<float>(number.negative_value); return std::nullopt;
            case Number::Kind::Float: break;
        }
        // Halfway between the largest float and 2^128; a tie rounds to the
        // even neighbour, 2^128, which is an infinity.
        const double first_infinite = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        if (!(std::fabs(number.float_value) < first_infinite))
            return invalid_value_message(describe_number(number), expected);
        out = static_cast<float>(number.float_value);
        return std::nullopt;
    }
    static Expected<void, JsonError> read(Reader& reader, float& out) {
        TRY_ASSIGN(const Number number, reader.read_number(expected));
        if (auto fault = convert(number, out)) return unexpected(reader.error_here(*fault));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, float& out) {
        if (!value.is_number()) return unexpected(invalid_type_of(value, expected));
        if (auto fault = convert(value.as_number(), out)) return unexpected(std::move(*fault));
        return {};
    }
    static void write(Writer& writer, float number) { writer.float32(number); }
};

template <>
struct Codec<double> {
    static constexpr std::string_view expected = "f64";
    static Expected<void, JsonError> read(Reader& reader, double& out) {
        TRY_ASSIGN(const Number number, reader.read_number(expected));
        out = number.as_double();
        return {};
    }
    static Expected<void, std::string> read(const Value& value, double& out) {
        if (!value.is_number()) return unexpected(invalid_type_of(value, expected));
        out = value.as_number().as_double();
        return {};
    }
    static void write(Writer& writer, double number) { writer.float64(number); }
};

// --- composites -----------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
    static Expected<void, JsonError> read(Reader& reader, std::optional<T>& out) {
        TRY_ASSIGN(const bool none, reader.consume_null());
        if (none) {
            out.reset();
            return {};
        }
        return Codec<T>::read(reader, out.emplace());
    }
    static Expected<void, std::string> read(const Value& value, std::optional<T>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        return Codec<T>::read(value, out.emplace());
    }
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) Codec<T>::write(writer, *value);
        else writer.null();
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static constexpr std::string_view expected = "a sequence";
    static Expected<void, JsonError> read(Reader& reader, std::vector<T>& out) {
        out.clear();
        return read_array(reader, expected, [&]() -> Expected<void, JsonError> {
            bool first = true;
            for (;;) {
                TRY_ASSIGN(const bool more, reader.next_element(first));
                if (!more) return {};
                TRY(Codec<T>::read(reader, out.emplace_back()));
            }
        });
    }
    static Expected<void, std::string> read(const Value& value, std::vector<T>& out) {
        if (!value.is_array()) return unexpected(invalid_type_of(value, expected));
        out.clear();
        out.reserve(value.as_array().size());
        for (const Value& element : value.as_array()) TRY(Codec<T>::read(element, out.emplace_back()));
        return {};
    }
    static void write(Writer& writer, const std::vector<T>& values) {
        writer.begin_array();
        for (const T& element : values) Codec<T>::write(writer, element);
        writer.end_array();
    }
};

template <>
struct Codec<Value> {
    static Expected<void, JsonError> read(Reader& reader, Value& out) {
        TRY_ASSIGN(out, reader.read_value());
        return {};
    }
    static Expected<void, std::string> read(const Value& value, Value& out) {
        out = value;
        return {};
    }
    static void write(Writer& writer, const Value& value) { writer.value(value); }
};

// --- identifiers and times --------------------------------------------------------

template <>
struct Codec<Uuid> {
    static constexpr std::string_view expected = "a formatted UUID string";
    static std::optional<std::string> convert(std::string_view text, Uuid& out) {
        auto id = parse_uuid(text);
        if (!id) return "UUID parsing failed: " + id.error();
        out = *id;
        return std::nullopt;
    }
    static Expected<void, JsonError> read(Reader& reader, Uuid& out) {
        TRY_ASSIGN(const std::string_view text, reader.read_string(expected));
        if (auto fault = convert(text, out)) return unexpected(reader.error_here(*fault));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, Uuid& out) {
        if (!value.is_string()) return unexpected(invalid_type_of(value, expected));
        if (auto fault = convert(value.as_string(), out)) return unexpected(std::move(*fault));
        return {};
    }
    static void write(Writer& writer, const Uuid& id) { writer.string(uuid_to_string(id)); }
};

template <>
struct Codec<Timestamp> {
    static constexpr std::string_view expected = "an RFC 3339 formatted date and time string";
    static std::optional<std::string> convert(std::string_view text, Timestamp& out) {
        auto time = parse_rfc3339(text);
        if (!time) return std::move(time).error();
        out = *time;
        return std::nullopt;
    }
    static Expected<void, JsonError> read(Reader& reader, Timestamp& out) {
        TRY_ASSIGN(const std::string_view text, reader.read_string(expected));
        if (auto fault = convert(text, out)) return unexpected(reader.error_here(*fault));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, Timestamp& out) {
        if (!value.is_string()) return unexpected(invalid_type_of(value, expected));
        if (auto fault = convert(value.as_string(), out)) return unexpected(std::move(*fault));
        return {};
    }
    static void write(Writer& writer, const Timestamp& time) { writer.string(format_rfc3339(time)); }
};

}  // namespace mirrovane::json
