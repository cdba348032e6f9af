#pragma once
// A parsed JSON value. Objects keep their keys in ascending byte order, which
// is the order in which the record readers visit values sent by the page.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirrovane::json {

class Value;

using Array = std::vector<Value>;
// std::string compares its chars as unsigned bytes, so this is byte order.
using Object = std::map<std::string, Value, std::less<>>;

// A JSON number as it was read: a non-negative integer, a negative integer, or
// anything else (fraction, exponent, or an integer beyond 64 bits) as a double.
struct Number {
    enum class Kind { Unsigned, Negative, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;

    static Number from_unsigned(std::uint64_t value) { return Number{Kind::Unsigned, value, 0, 0.0}; }
    static Number from_negative(std::int64_t value) { return Number{Kind::Negative, 0, value, 0.0}; }
    static Number from_float(double value) { return Number{Kind::Float, 0, 0, value}; }

    double as_double() const;

    friend bool operator==(const Number&, const Number&) = default;
};

class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool boolean) : data_(boolean) {}
    Value(Number number) : data_(number) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(const char* text) : data_(std::string(text)) {}
    Value(Array array) : data_(std::move(array)) {}
    Value(Object object) : data_(std::move(object)) {}

    static Value from_unsigned(std::uint64_t value) { return Value(Number::from_unsigned(value)); }
    static Value from_integer(std::int64_t value) {
        return value < 0 ? Value(Number::from_negative(value))
                         : Value(Number::from_unsigned(static_cast<std::uint64_t>(value)));
    }
    static Value from_double(double value) { return Value(Number::from_float(value)); }

    Type type() const { return static_cast<Type>(data_.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_number() const { return type() == Type::Number; }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }

    bool as_bool() const { return std::get<bool>(data_); }
    const Number& as_number() const { return std::get<Number>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    Object& as_object() { return std::get<Object>(data_); }

    // The member `key` of an object, or nullptr (also when this is no object).
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

// How a found value is named in "invalid type" and "invalid value" messages:
// "null", "boolean `true`", "integer `-1`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe_value(const Value& value);
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);

}  // namespace mirrovane::json
