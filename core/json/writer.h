#pragma once
// The one JSON writer: the stored layout (two spaces per level, a line feed
// before every member and element, no final line break) and the compact layout
// of command answers (no whitespace at all).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::json {

class Value;

enum class Layout { Stored, Compact };

class Writer {
public:
    explicit Writer(Layout layout = Layout::Compact) : layout_(layout) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Member key inside an object; the value follows with the next call.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);
    // Shortest text that reads back as the same float; whole numbers keep ".0".
    void float32(float value);
    void float64(double value);
    void string(std::string_view text);
    // A string whose text the caller knows holds no byte JSON escapes (no
    // '"', '\\' or control character: base64, for one), copied as it is
    // without the escaping scan.
    void string_needing_no_escapes(std::string_view text);
    void value(const Value& value);

    // Room for `size` more bytes of text, for a caller that knows its text will
    // be large.
    void reserve(std::size_t size) { out_.reserve(out_.size() + size); }

    // Convenience: key followed by a value.
    void member_string(std::string_view name, std::string_view text) {
        key(name);
        string(text);
    }
    void member_bool(std::string_view name, bool flag) {
        key(name);
        boolean(flag);
    }
    void member_unsigned(std::string_view name, std::uint64_t number) {
        key(name);
        unsigned_integer(number);
    }
    void member_null(std::string_view name) {
        key(name);
        null();
    }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    struct Level {
        bool is_object = false;
        bool empty = true;
    };

    void before_value();
    void open(char bracket, bool is_object);
    void close(char bracket);
    void indent();

    Layout layout_;
    std::string out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

// Appends `text` as a JSON string literal with the writer's escapes.
void append_escaped_string(std::string& out, std::string_view text);

// Whole-value helpers.
std::string to_compact(const Value& value);
std::string to_stored(const Value& value);

}  // namespace mirrovane::json
