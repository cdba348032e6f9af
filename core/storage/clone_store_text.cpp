#include "core/storage/clone_store_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/json/codecs.h"
#include "core/json/number_text.h"
#include "core/json/plain_runs.h"
#include "core/json/reader.h"
#include "core/models/clone_instance_json.h"
#include "core/platform/thread.h"
#include "core/text/unicode.h"

namespace mirrovane::store {

namespace {

// The kinds of value a member may hold, as bits.
// A whole number and a fraction are kinds apart: a float member holding "1"
// would be written back as "1.0".
enum Kind : unsigned { String = 1, Integer = 2, Bool = 4, Null = 8, Object = 16, Array = 32, Fraction = 64 };

// What a record's member means to the scan. A UUID reads in any case and a
// time in other layouts, while the writer writes each one way; the id names
// the record; the last two members are what a launch changes.
enum class Role : unsigned char { None, Id, Time, LastLaunch, LaunchCount };

Role role_of(std::string_view quoted_key) {
    if (quoted_key == "\"id\"") return Role::Id;
    if (quoted_key == "\"createdAt\"") return Role::Time;
    if (quoted_key == "\"lastLaunchedAt\"") return Role::LastLaunch;
    if (quoted_key == "\"launchCount\"") return Role::LaunchCount;
    return Role::None;
}

// The members an object of the writer's has: their quoted keys in order, the
// kinds each may hold, and the shape of an object value (or of the objects
// of an array value), -1 when it holds none.
struct Shape {
    std::vector<std::string> keys;
    std::vector<std::string> key_lines;  // the key and its ": ", as a member's line begins
    std::vector<unsigned> kinds;
    std::vector<int> children;
    std::vector<unsigned> element_kinds;  // of an array value's elements
    std::vector<Role> roles;
    std::size_t depth = 0;
    // Learned, then laid out for the check: each member's text up to its
    // value (the ',' after the member before, the line break, the indent, the
    // key and ": ") and the object's closing text, each taken in one compare.
    struct Member {
        std::string lead;
        unsigned kinds = 0;
        int child = -1;
        unsigned element_kinds = 0;
        Role role = Role::None;
    };
    std::vector<Member> members;
    std::string closing;

    // A record's members as the check walks them: the text before each value
    // taken whole, with the members of an object value that is always an
    // object taken in line (its '{', their leads, its closing), so that a
    // record is one run of compares and values. The last step is the text
    // after the last value.
    enum class Form : unsigned char { Closing, Text, Flag, Whole, Any };
    struct Step {
        std::string text;
        Form form = Form::Closing;
        unsigned kinds = 0;
        int child = -1;
        unsigned element_kinds = 0;
        Role role = Role::None;
        std::size_t depth = 0;  // of the value
    };
    std::vector<Step> steps;

    void lay_out() {
        const std::string indent(2 * (depth + 1), ' ');
        members.clear();
        for (std::size_t index = 0; index < keys.size(); ++index)
            members.push_back({(index == 0 ? "\n" : ",\n") + indent + key_lines[index], kinds[index], children[index],
                               element_kinds[index], roles[index]});
        closing = "\n" + std::string(2 * depth, ' ') + "}";
    }
};

constexpr bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Every record holds two or three of these, so each is checked through a
// table and without an early way out of the loop.
constexpr std::array<bool, 256> lower_hex_bytes = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<std::size_t>(byte)] = is_lower_hex(static_cast<char>(byte));
    return table;
}();

bool is_written_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    bool hex = true;
    for (std::size_t index = 0; index < text.size(); ++index)
        hex &= lower_hex_bytes[static_cast<unsigned char>(text[index])] || index == 8 || index == 13 || index == 18 ||
               index == 23;
    return hex;
}

// The value of `count` decimal digits from `at`, or -1 when one is no digit.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        const unsigned digit = static_cast<unsigned char>(text[index]) - unsigned{'0'};
        if (digit > 9) return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

// Whether text in the writer's usual form of a time, a four-digit year and
// whole seconds or a fraction of 3, 6 or 9 digits, is exactly what the writer
// gives for the time it reads as; nothing for any other form, which the full
// read and write decide. The writer drops a zero fraction and gives the
// shortest of the three lengths that holds the fraction, and reads second 60
// as a leap second that it writes back as 60.
std::optional<bool> usual_time_is_written(std::string_view text) {
    const std::size_t size = text.size();
    if (size != 20 && size != 24 && size != 27 && size != 30) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[size - 1] != 'Z' || (size != 20 && text[19] != '.'))
        return std::nullopt;
    const int year = digits_at(text, 0, 4);
    const int month = digits_at(text, 5, 2);
    const int day = digits_at(text, 8, 2);
    const int hour = digits_at(text, 11, 2);
    const int minute = digits_at(text, 14, 2);
    const int second = digits_at(text, 17, 2);
    const std::size_t fraction_digits = size == 20 ? 0 : size - 21;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        (fraction_digits != 0 && digits_at(text, 20, fraction_digits) < 0))
        return std::nullopt;
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60) return false;
    static constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap_year = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (day < 1 || day > month_days[month - 1] + (month == 2 && leap_year ? 1 : 0)) return false;
    // Each length holds only what no shorter one can: its last three digits
    // are not all zero.
    return fraction_digits == 0 || text.substr(size - 4, 3) != "000";
}

bool is_written_time(std::string_view text) {
    if (const std::optional<bool> usual = usual_time_is_written(text)) return *usual;
    const auto time = parse_rfc3339(text);
    return time && format_rfc3339(*time) == text;
}

// One pass over the text that checks, byte by byte, that it is what the
// writer gives in the stored layout; in learning mode it records the shapes
// of what it reads instead of checking them.
class LayoutScan {
public:
    LayoutScan(std::string_view text, std::vector<Shape>& shapes, bool learning)
        : text_(text), shapes_(shapes), learning_(learning) {}

    // The whole text: a list of records of shape 0. `wanted` is the quoted id
    // whose first record is located.
    bool list(std::string_view wanted, std::optional<StoredCloneLocation>& found) {
        wanted_ = wanted;
        if (!take('[')) return false;
        if (take(']')) return at_end();
        for (;;) {
            if (!indent(1)) return false;
            const std::size_t begin = at_;
            int shape = learning_ && shapes_.empty() ? -1 : 0;
            if (peek() != '{') return false;
            target_ = false;
            if (!(learning_ ? object(1, shape) : record(shapes_[0]))) return false;
            if (target_ && !found) {
                found = location_;
                found->record_begin = begin;
                found->record_end = at_;
            }
            if (take(',')) continue;
            return indent(0) && take(']') && at_end();
        }
    }

    // The records of a text read a piece at a time: `text_` holds whole
    // records, the first piece from the list's '[' on, each later one from
    // just after the ',' that ended the piece before; `base` is where the
    // piece lies in the file. True when the piece scans; `finished` when it
    // closed the list.
    bool records(std::string_view wanted, bool first, std::size_t base, std::optional<StoredCloneLocation>& found,
                 std::string& found_text, bool& finished) {
        wanted_ = wanted;
        finished = false;
        if (first) {
            if (!take('[')) return false;
            if (take(']')) return finished = at_end();
        }
        for (;;) {
            if (!indent(1)) return false;
            const std::size_t begin = at_;
            int shape = 0;
            if (peek() != '{') return false;
            target_ = false;
            if (!record(shapes_[static_cast<std::size_t>(shape)])) return false;
            if (target_ && !found) {
                found = location_;
                found->record_begin = base + begin;
                found->record_end = base + at_;
                found->launch_fields_begin += base;
                found->launch_fields_end += base;
                found_text.assign(text_.substr(begin, at_ - begin));
            }
            if (take(',')) {
                if (at_end()) return true;
                continue;
            }
            return finished = indent(0) && take(']') && at_end();
        }
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool at_end() const { return at_ == text_.size(); }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // Keys and literals are a few bytes: words compared inline beat a call.
    bool take(std::string_view literal) {
        if (text_.size() - at_ < literal.size()) return false;
        const char* here = text_.data() + at_;
        std::size_t index = 0;
        for (; literal.size() - index >= sizeof(std::uint64_t); index += sizeof(std::uint64_t)) {
            std::uint64_t found;
            std::uint64_t wanted;
            std::memcpy(&found, here + index, sizeof found);
            std::memcpy(&wanted, literal.data() + index, sizeof wanted);
            if (found != wanted) return false;
        }
        if (index != literal.size()) {
            if (literal.size() >= sizeof(std::uint64_t)) {
                // The last word, overlapping the words compared already.
                const std::size_t last = literal.size() - sizeof(std::uint64_t);
                std::uint64_t found;
                std::uint64_t wanted;
                std::memcpy(&found, here + last, sizeof found);
                std::memcpy(&wanted, literal.data() + last, sizeof wanted);
                if (found != wanted) return false;
            } else {
                for (; index < literal.size(); ++index)
                    if (here[index] != literal[index]) return false;
            }
        }
        at_ += literal.size();
        return true;
    }

    // A line feed and two spaces a level.
    bool indent(std::size_t depth) {
        if (!take('\n')) return false;
        const std::size_t spaces = depth * 2;
        if (text_.size() - at_ < spaces) return false;
        for (std::size_t index = 0; index < spaces; ++index)
            if (text_[at_ + index] != ' ') return false;
        at_ += spaces;
        return true;
    }

    bool object(std::size_t depth, int& shape_index) {
        ++at_;  // '{'
        if (learning_ && shape_index < 0) {
            shapes_.emplace_back();
            shapes_.back().depth = depth;
            shape_index = static_cast<int>(shapes_.size() - 1);
        }
        if (shape_index < 0) return false;
        if (!learning_) return checked_object(depth, shapes_[static_cast<std::size_t>(shape_index)]);
        const bool is_record = depth == 1;
        std::size_t member = 0;
        if (take('}')) return learning_ || shapes_[static_cast<std::size_t>(shape_index)].keys.empty();
        for (;; ++member) {
            if (!indent(depth + 1)) return false;
            if (learning_ && !learn_key(shapes_[static_cast<std::size_t>(shape_index)], member, is_record))
                return false;
            const Shape& shape = shapes_[static_cast<std::size_t>(shape_index)];
            if (member >= shape.keys.size() || !take(std::string_view(shape.key_lines[member]))) return false;
            const Role role = shape.roles[member];
            const std::size_t value_begin = at_;
            int child = shape.children[member];
            unsigned kind = 0;
            unsigned element_kinds = shape.element_kinds[member];
            if (!value(depth + 1, child, kind, element_kinds)) return false;
            Shape& current = shapes_[static_cast<std::size_t>(shape_index)];
            if (learning_) {
                current.kinds[member] |= kind;
                current.children[member] = child;
                current.element_kinds[member] = element_kinds;
            } else if ((current.kinds[member] & kind) == 0) {
                return false;
            }
            if (role != Role::None) {
                if (!typed_string_holds(role, value_begin, kind)) return false;
                note_record_member(role, value_begin);
            }
            if (take(',')) continue;
            if (!learning_ && member + 1 != current.keys.size()) return false;
            return indent(depth) && take('}');
        }
    }

    // An object checked against its learned shape, each member's lead and
    // the closing taken whole.
    bool checked_object(std::size_t depth, const Shape& shape) {
        if (take('}')) return shape.members.empty();
        const bool is_record = depth == 1;
        for (const Shape::Member& member : shape.members) {
            if (!take(std::string_view(member.lead))) return false;
            const std::size_t value_begin = at_;
            int child = member.child;
            unsigned kind = 0;
            unsigned element_kinds = member.element_kinds;
            if (!value(depth + 1, child, kind, element_kinds)) return false;
            if ((member.kinds & kind) == 0) return false;
            if (member.role != Role::None && is_record) {
                if (!typed_string_holds(member.role, value_begin, kind)) return false;
                note_record_member(member.role, value_begin);
            }
        }
        return take(std::string_view(shape.closing));
    }

    // A record checked against its learned shape, step by step: what
    // checked_object does for it and for the objects in line in it.
    bool record(const Shape& shape) {
        ++at_;  // '{'
        if (take('}')) return shape.members.empty();
        for (const Shape::Step& step : shape.steps) {
            if (!take(std::string_view(step.text))) return false;
            const std::size_t value_begin = at_;
            unsigned kind = 0;
            switch (step.form) {
                case Shape::Form::Closing: return true;
                case Shape::Form::Text:
                    if (!string()) return false;
                    kind = String;
                    break;
                case Shape::Form::Flag:
                    if (!take("true") && !take("false")) return false;
                    kind = Bool;
                    break;
                case Shape::Form::Whole:
                    if (!number(kind) || kind != Integer) return false;
                    break;
                case Shape::Form::Any: {
                    int child = step.child;
                    unsigned element_kinds = step.element_kinds;
                    if (!value(step.depth, child, kind, element_kinds) || (step.kinds & kind) == 0) return false;
                    break;
                }
            }
            if (step.role != Role::None) {
                if (!typed_string_holds(step.role, value_begin, kind)) return false;
                note_record_member(step.role, value_begin);
            }
        }
        return false;  // no closing step: no shape was learned
    }

    // The key at hand joins the shape when it is the first object of its
    // shape to reach this member.
    bool learn_key(Shape& shape, std::size_t member, bool is_record) {
        const std::size_t key_begin = at_;
        if (!string()) return false;
        const std::string_view key = text_.substr(key_begin, at_ - key_begin);
        at_ = key_begin;
        if (member < shape.keys.size()) return true;
        shape.keys.emplace_back(key);
        shape.key_lines.push_back(std::string(key) + ": ");
        shape.kinds.push_back(0);
        shape.children.push_back(-1);
        shape.element_kinds.push_back(0);
        shape.roles.push_back(is_record ? role_of(key) : Role::None);
        return true;
    }

    // `element_kinds` are the kinds the elements may be (learned or checked).
    bool array(std::size_t depth, int& element_shape, unsigned& element_kinds) {
        ++at_;  // '['
        if (take(']')) return true;
        for (;;) {
            if (!indent(depth + 1)) return false;
            unsigned kind = 0;
            unsigned nested = 0;  // the records hold no list of lists
            if (!value(depth + 1, element_shape, kind, nested)) return false;
            if (learning_) element_kinds |= kind;
            else if ((element_kinds & kind) == 0) return false;
            if (take(',')) continue;
            return indent(depth) && take(']');
        }
    }

    bool value(std::size_t depth, int& shape, unsigned& kind, unsigned& element_kinds) {
        switch (peek()) {
            case '"': kind = String; return string();
            case '{': kind = Object; return object(depth, shape);
            case '[': kind = Array; return array(depth, shape, element_kinds);
            case 't': kind = Bool; return take("true");
            case 'f': kind = Bool; return take("false");
            case 'n': kind = Null; return take("null");
            default: return number(kind);
        }
    }

    // A string with the writer's escapes only: '"', '\\' and the control
    // characters escaped (the short forms where JSON has them, else \u00xx
    // in lower case), every other byte as it is.
    // Its bytes must be UTF-8 (every byte outside strings is ASCII by the
    // scan), so that a text that passes needs no check of its own.
    bool string() {
        const std::size_t begin = at_;
        if (!take('"')) return false;
        std::uint64_t seen = 0;
        for (;;) {
            at_ = json::skip_plain_words(text_, at_, seen);
            while (at_ < text_.size()) {
                const auto byte = static_cast<unsigned char>(text_[at_]);
                if (byte < 0x20 || byte == '"' || byte == '\\') break;
                seen |= byte;
                ++at_;
            }
            if (at_ >= text_.size()) return false;
            const char stop = text_[at_++];
            if (stop == '"')
                return (seen & json::high_bits) == 0 || text::is_valid_utf8(text_.substr(begin, at_ - begin));
            if (stop != '\\' || at_ >= text_.size()) return false;
            switch (text_[at_++]) {
                case '"':
                case '\\':
                case 'b':
                case 't':
                case 'n':
                case 'f':
                case 'r': break;
                case 'u': {
                    if (text_.size() - at_ < 4 || text_.substr(at_, 2) != "00") return false;
                    const char high = text_[at_ + 2];
                    const char low = text_[at_ + 3];
                    if ((high != '0' && high != '1') || !is_lower_hex(low)) return false;
                    const int byte = (high - '0') * 16 + (low <= '9' ? low - '0' : low - 'a' + 10);
                    if (byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r') return false;
                    at_ += 4;
                    break;
                }
                default: return false;
            }
        }
    }

    // An integer as the writer gives it (no sign on zero, no leading zero,
    // within 64 bits), or a float whose shortest text is itself.
    bool number(unsigned& kind) {
        kind = Integer;
        const std::size_t begin = at_;
        const bool negative = take('-');
        const std::size_t digits_begin = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        const std::string_view digits = text_.substr(digits_begin, at_ - digits_begin);
        if (digits.empty()) return false;
        const char next = peek();
        if (next == '.' || next == 'e' || next == 'E') {
            kind = Fraction;
            return written_float(begin);
        }
        if (digits.size() > 1 && digits[0] == '0') return false;
        if (negative && digits == "0") return false;
        const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
    }

    bool written_float(std::size_t begin) {
        while (at_ < text_.size() && std::strchr("0123456789.eE+-", text_[at_]) != nullptr && text_[at_] != '\0') ++at_;
        const std::string_view token = text_.substr(begin, at_ - begin);
        // The records of a list mostly hold the same few floats.
        if (token == last_written_float_) return true;
        json::Reader reader(token);
        const auto number = reader.read_number("f32");
        if (!number || number->kind != json::Number::Kind::Float) return false;
        // Every float the records hold is 32 bits wide, so the writer gives
        // the shortest text of the narrowed number.
        float narrowed = 0;
        if (json::Codec<float>::convert(*number, narrowed)) return false;
        std::string written;
        json::append_shortest(written, narrowed);
        if (written != token) return false;
        last_written_float_ = std::move(written);
        return true;
    }

    bool typed_string_holds(Role role, std::size_t value_begin, unsigned kind) const {
        if (kind != String || learning_) return true;
        const std::string_view inner = text_.substr(value_begin + 1, at_ - value_begin - 2);
        switch (role) {
            case Role::Id: return is_written_uuid(inner);
            case Role::Time:
            case Role::LastLaunch: return is_written_time(inner);
            default: return true;
        }
    }

    void note_record_member(Role role, std::size_t value_begin) {
        if (role == Role::Id) {
            target_ = text_.substr(value_begin, at_ - value_begin) == wanted_;
        } else if (target_ && role == Role::LastLaunch) {
            location_.launch_fields_begin = value_begin;
        } else if (target_ && role == Role::LaunchCount) {
            location_.launch_fields_end = at_;
            std::uint64_t count = 0;
            for (const char digit : text_.substr(value_begin, at_ - value_begin))
                count = count * 10 + static_cast<std::uint64_t>(digit - '0');
            location_.launch_count = count;
        }
    }

    std::string_view text_;
    std::vector<Shape>& shapes_;
    bool learning_;
    std::size_t at_ = 0;
    std::string_view wanted_;
    bool target_ = false;
    StoredCloneLocation location_;
    std::string last_written_float_;  // the last float found in the writer's form
};

Shape::Form form_of(unsigned kinds) {
    switch (kinds) {
        case String: return Shape::Form::Text;
        case Bool: return Shape::Form::Flag;
        case Integer: return Shape::Form::Whole;
        default: return Shape::Form::Any;
    }
}

// The steps of `shape`'s members after the text `pending` (which they take
// up), leaving its closing pending.
void append_steps(const std::vector<Shape>& shapes, const Shape& shape, std::string& pending,
                  std::vector<Shape::Step>& steps) {
    for (const Shape::Member& member : shape.members) {
        pending += member.lead;
        if (member.kinds == Object && member.child >= 0 &&
            !shapes[static_cast<std::size_t>(member.child)].members.empty()) {
            pending += '{';
            append_steps(shapes, shapes[static_cast<std::size_t>(member.child)], pending, steps);
            continue;
        }
        steps.push_back({std::move(pending), form_of(member.kinds), member.kinds, member.child, member.element_kinds,
                         member.role, shape.depth + 1});
        pending.clear();
    }
    pending += shape.closing;
}

// The shapes of a record as the writer gives it, learned from the writer's
// own text of two records that between them hold every kind each member can
// (null and a value for each optional; an environment entry for its shape).
// Written once, while it is made; every scan after only reads it.
std::vector<Shape>& record_shapes() {
    static std::vector<Shape> shapes = [] {
        CloneInstance bare;
        CloneInstance full;
        full.webUrl = "https://example.org";
        full.iconStyle.customIconImagePath = "/icon.png";
        full.lastLaunchedAt = Timestamp{};
        full.customArguments = {"--flag"};
        full.environmentVariables = {{"KEY", "value"}};
        const std::string sample = json::write_document(std::vector<CloneInstance>{bare, full}, json::Layout::Stored);
        std::vector<Shape> learned;
        std::optional<StoredCloneLocation> unused;
        LayoutScan(sample, learned, true).list({}, unused);
        for (Shape& shape : learned) shape.lay_out();
        if (!learned.empty()) {
            std::string pending;
            append_steps(learned, learned[0], pending, learned[0].steps);
            learned[0].steps.push_back({std::move(pending)});
        }
        return learned;
    }();
    return shapes;
}

// The record text the writer gives for `clone` inside the list.
std::string written_record(const CloneInstance& clone) {
    const std::string list = json::write_document(std::vector<CloneInstance>{clone}, json::Layout::Stored);
    // "[\n  " + record + "\n]"
    return list.substr(4, list.size() - 6);
}

std::string quoted_id(const Uuid& id) { return "\"" + uuid_to_string(id) + "\""; }

}  // namespace

StoredCloneScan scan_stored_clones(std::string_view text, const Uuid& id) {
    std::vector<Shape>& shapes = record_shapes();
    StoredCloneScan scan;
    scan.in_stored_layout = LayoutScan(text, shapes, false).list(quoted_id(id), scan.location);
    if (!scan.in_stored_layout) scan.location.reset();
    return scan;
}

namespace {

using ReadFunction = std::function<Result<std::size_t>(std::span<char>)>;

// The file cut into pieces of whole records as it is read: a piece ends after
// the last record end the bytes read so far hold. In the stored layout
// "\n  }," closes a record and nothing else (deeper lines are indented
// further, and no string holds a line feed). A text in another layout may
// hold it elsewhere; its scan then fails, as a whole scan does.
class PieceCutter {
public:
    explicit PieceCutter(const ReadFunction& read) : read_(read), buffer_(first_buffer_bytes, '\0') {}

    // A list's first pieces are read into a small buffer: each page a fresh
    // process touches costs it a fault, and a small list is read whole
    // through it in a few reads. A large list's pieces are read into buffers
    // of `buffer_bytes`, which its threads scan.
    static constexpr std::size_t first_buffer_bytes = std::size_t{16} * 1024;
    static constexpr std::size_t buffer_bytes = std::size_t{128} * 1024;

    // From here on the pieces are read `buffer_bytes` at a time.
    void widen() {
        if (buffer_.size() < buffer_bytes) buffer_.resize(buffer_bytes);
    }

    // The length of the next piece at the start of `bytes()`, reading as
    // much as it takes; 0 once the file has ended with no byte left.
    Result<std::size_t> next() {
        for (;;) {
            if (!at_file_end_) {
                if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
                TRY_ASSIGN(const std::size_t got,
                           read_(std::span<char>(buffer_.data() + filled_, buffer_.size() - filled_)));
                if (got == 0) at_file_end_ = true;
                filled_ += got;
                size_ += got;
            }
            constexpr std::string_view record_end = "\n  },";
            const std::string_view held(buffer_.data(), filled_);
            std::size_t piece = held.rfind(record_end);
            piece = piece == std::string_view::npos ? 0 : piece + record_end.size();
            if (at_file_end_) piece = filled_;
            if (piece != 0 || at_file_end_) return piece;
        }
    }

    std::string_view bytes() const { return {buffer_.data(), filled_}; }
    std::size_t base() const { return base_; }
    bool first() const { return base_ == 0; }
    bool at_file_end() const { return at_file_end_; }
    std::uint64_t size() const { return size_; }

    // The piece of `length` at the start is done with: the bytes after it
    // move to the start.
    void drop(std::size_t length) {
        std::memmove(buffer_.data(), buffer_.data() + length, filled_ - length);
        filled_ -= length;
        base_ += length;
    }

    // The same, with the buffer that holds the piece handed over whole and
    // `spare` (any size) taking its place.
    std::string hand_over(std::size_t length, std::string spare) {
        if (spare.size() < buffer_.size()) spare.resize(buffer_.size());
        std::memcpy(spare.data(), buffer_.data() + length, filled_ - length);
        filled_ -= length;
        base_ += length;
        buffer_.swap(spare);
        return spare;
    }

private:
    const ReadFunction& read_;
    std::string buffer_;
    std::size_t filled_ = 0;
    std::size_t base_ = 0;
    bool at_file_end_ = false;
    std::uint64_t size_ = 0;
};

// What the scan of one piece found.
struct PieceScan {
    bool scans = false;
    bool finished = false;  // the piece closed the list
    std::optional<StoredCloneLocation> location;
    std::string record;
};

PieceScan scan_piece(std::string_view text, std::size_t base, bool first, std::string_view wanted) {
    PieceScan scan;
    scan.scans = LayoutScan(text, record_shapes(), false)
                     .records(wanted, first, base, scan.location, scan.record, scan.finished);
    return scan;
}

// Pieces read while the file is no larger than this are scanned as they
// come: a small list is done before a thread would have started.
constexpr std::size_t serial_bytes = 2 * PieceCutter::buffer_bytes;
// The threads that scan the pieces of a larger file while its reads go on,
// and the pieces that may wait for them (their buffers are reused).
constexpr std::size_t most_scanners = 3;
constexpr std::size_t pieces_waiting_per_scanner = 2;

// The pieces of a large file, scanned by the threads that take them while
// the calling thread reads; each answer is kept in the file's order, which
// decides which failure or record counts first, as one pass in order would.
class ParallelPieces {
public:
    explicit ParallelPieces(std::string_view wanted) : wanted_(wanted) {}

    // Called by the reading thread. When the queue is full it scans the
    // oldest piece itself instead of waiting, so it never waits on a
    // scanner, even one the system never started.
    void add(std::string bytes, std::size_t length, std::size_t base, bool first, bool at_file_end, std::size_t limit) {
        std::unique_lock lock(mutex_);
        const std::size_t index = scans_.size();
        scans_.emplace_back();
        ends_at_file_end_.push_back(at_file_end);
        waiting_.push_back({std::move(bytes), length, base, first, index});
        lock.unlock();
        ready_.notify_one();
        while (scan_one(limit)) {
        }
    }

    // The reading thread is done: it scans what still waits, then the
    // scanners stop once they are idle.
    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
        while (scan_one(0)) {
        }
    }

    // A scanner's loop.
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            Waiting piece = take_locked();
            lock.unlock();
            PieceScan scan = scan_piece({piece.bytes.data(), piece.length}, piece.base, piece.first, wanted_);
            lock.lock();
            finish_locked(std::move(piece), std::move(scan));
        }
    }

    bool failed() const { return failed_.load(std::memory_order_relaxed); }

    // A used buffer to read into next, or an empty one.
    std::string spare() {
        const std::lock_guard lock(mutex_);
        if (spares_.empty()) return {};
        std::string bytes = std::move(spares_.back());
        spares_.pop_back();
        return bytes;
    }

    std::vector<PieceScan>& scans() { return scans_; }
    const std::vector<bool>& ends_at_file_end() const { return ends_at_file_end_; }

private:
    struct Waiting {
        std::string bytes;
        std::size_t length;
        std::size_t base;
        bool first;
        std::size_t index;
    };

    Waiting take_locked() {
        Waiting piece = std::move(waiting_.front());
        waiting_.pop_front();
        return piece;
    }

    void finish_locked(Waiting piece, PieceScan scan) {
        if (!scan.scans) failed_.store(true, std::memory_order_relaxed);
        scans_[piece.index] = std::move(scan);
        spares_.push_back(std::move(piece.bytes));
    }

    // Scans the oldest waiting piece on this thread while more than `limit`
    // wait; false when none was scanned.
    bool scan_one(std::size_t limit) {
        std::unique_lock lock(mutex_);
        if (waiting_.size() <= limit) return false;
        Waiting piece = take_locked();
        lock.unlock();
        PieceScan scan = scan_piece({piece.bytes.data(), piece.length}, piece.base, piece.first, wanted_);
        lock.lock();
        finish_locked(std::move(piece), std::move(scan));
        return true;
    }

    std::string_view wanted_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Waiting> waiting_;
    std::vector<PieceScan> scans_;  // by the piece's place in the file
    std::vector<bool> ends_at_file_end_;
    std::vector<std::string> spares_;
    bool closed_ = false;
    std::atomic<bool> failed_ = false;
};

}  // namespace

Result<StreamedCloneScan> scan_stored_clones_streamed(const ReadFunction& read, const Uuid& id) {
    record_shapes();  // learned before any thread reads them
    const std::string wanted = quoted_id(id);
    StreamedCloneScan scan;
    PieceCutter cutter(read);
    const auto not_in_layout = [&] { return StreamedCloneScan{false, std::nullopt, {}, cutter.size()}; };
    // One piece's answer taken in the file's order: true to go on.
    bool finished = false;
    const auto take = [&](PieceScan& piece, bool at_file_end) {
        if (!piece.scans || (!piece.finished && at_file_end)) return false;
        if (piece.location && !scan.location) {
            scan.location = piece.location;
            scan.record = std::move(piece.record);
        }
        finished = piece.finished;
        return true;
    };

    // A small file, or the start of a large one, piece by piece.
    while (!finished && cutter.size() <= serial_bytes) {
        TRY_ASSIGN(const std::size_t length, cutter.next());
        if (length == 0) return not_in_layout();  // an empty file is no list
        PieceScan piece = scan_piece(cutter.bytes().substr(0, length), cutter.base(), cutter.first(), wanted);
        if (!take(piece, cutter.at_file_end())) return not_in_layout();
        cutter.drop(length);
    }

    if (!finished) {
        // The rest of a large file: read here, scanned by threads of its own.
        // A read error counts where it stands: after every piece read before it.
        const std::size_t scanners = std::min(most_scanners, platform::usable_processor_count() - 1);
        ParallelPieces pieces(wanted);
        cutter.widen();
        std::optional<Result<std::size_t>> read_failure;
        bool ended_empty = false;
        platform::run_workers(scanners + 1, [&](std::size_t worker) {
            if (worker != 0) return pieces.serve();
            while (!pieces.failed()) {
                auto length = cutter.next();
                if (!length) {
                    read_failure = std::move(length);
                    break;
                }
                if (*length == 0) {
                    ended_empty = true;
                    break;
                }
                const bool at_file_end = cutter.at_file_end();
                const std::size_t base = cutter.base();
                const bool first = cutter.first();
                std::string bytes = cutter.hand_over(*length, pieces.spare());
                pieces.add(std::move(bytes), *length, base, first, at_file_end, scanners * pieces_waiting_per_scanner);
                if (at_file_end) break;
            }
            pieces.close();
        });
        std::vector<PieceScan>& scans = pieces.scans();
        for (std::size_t index = 0; index < scans.size() && !finished; ++index)
            if (!take(scans[index], pieces.ends_at_file_end()[index])) return not_in_layout();
        if (!finished) {
            if (read_failure) return unexpected(std::move(*read_failure).error());
            return not_in_layout();  // the file ended with no byte left, or a piece failed
        }
    }
    if (!cutter.bytes().empty()) return not_in_layout();
    // The end of the list must be the end of the file.
    std::array<char, 1> more{};
    TRY_ASSIGN(const std::size_t extra, read(more));
    if (extra != 0) return StreamedCloneScan{false, std::nullopt, {}, cutter.size() + extra};
    scan.in_stored_layout = true;
    scan.size = cutter.size();
    return scan;
}

Result<std::optional<StreamedCloneScan>> glimpse_stored_clone(
    const std::function<Result<std::size_t>(std::span<char>, std::uint64_t)>& read_at, std::uint64_t size,
    const Uuid& id) {
    // In the stored layout a record's '{' is alone on a line indented by two
    // spaces, its id is its first member, and its '}' is the next line that
    // is indented by exactly two: deeper lines are indented further and no
    // string holds a line feed.
    const std::string opening = "\n  {\n    \"id\": " + quoted_id(id) + ",\n";
    const std::size_t to_brace = opening.find('{');
    constexpr std::string_view closing = "\n  }";
    const std::boyer_moore_horspool_searcher opening_search(opening.begin(), opening.end());
    constexpr std::size_t chunk = std::size_t{256} * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk + opening.size());
    std::size_t carried = 0;  // the end of the last chunk, which a match may start in
    std::uint64_t offset = 0;
    std::string record;
    std::size_t searched = 0;  // where in the record a closing line may still begin
    std::uint64_t record_begin = 0;
    for (;;) {
        TRY_ASSIGN(const std::size_t got, read_at(std::span<char>(buffer.get() + carried, chunk), offset));
        if (got == 0) return std::nullopt;
        const std::string_view held(buffer.get(), carried + got);
        const std::uint64_t held_at = offset - carried;
        offset += got;
        if (record.empty()) {
            const auto match = std::search(held.begin(), held.end(), opening_search);
            if (match == held.end()) {
                carried = std::min(held.size(), opening.size() - 1);
                std::memmove(buffer.get(), held.data() + held.size() - carried, carried);
                continue;
            }
            const auto found = static_cast<std::size_t>(match - held.begin());
            record_begin = held_at + found + to_brace;
            record.assign(held.substr(found + to_brace));
        } else {
            record.append(held);
        }
        carried = 0;
        // The closing line may have begun in the piece appended before.
        if (const std::size_t end = record.find(closing, searched); end != std::string::npos) {
            record.resize(end + closing.size());
            break;
        }
        searched = record.size() - std::min(record.size(), closing.size() - 1);
    }
    // The record alone as a list of one, scanned for its layout and located.
    constexpr std::string_view list_opening = "[\n  ";
    const std::size_t shift = list_opening.size();
    std::string alone(list_opening);
    alone += record;
    alone += "\n]";
    const StoredCloneScan scan = scan_stored_clones(alone, id);
    if (!scan.in_stored_layout || !scan.location) return std::nullopt;
    StoredCloneLocation location = *scan.location;
    const auto place = [&](std::size_t& at) { at = static_cast<std::size_t>(at - shift + record_begin); };
    place(location.record_begin);
    place(location.record_end);
    place(location.launch_fields_begin);
    place(location.launch_fields_end);
    StreamedCloneScan glimpse;
    glimpse.in_stored_layout = true;
    glimpse.location = location;
    glimpse.record = std::move(record);
    glimpse.size = size;
    return glimpse;
}

namespace {

std::optional<CloneInstance> read_located(std::string_view text, const StoredCloneLocation& location) {
    auto clone = json::read_document<CloneInstance>(
        text.substr(location.record_begin, location.record_end - location.record_begin));
    if (!clone) return std::nullopt;
    return std::move(clone).value();
}

}  // namespace

std::optional<CloneInstance> find_stored_clone(std::string_view text, const Uuid& id) {
    const StoredCloneScan scan = scan_stored_clones(text, id);
    if (!scan.location) return std::nullopt;
    return read_located(text, *scan.location);
}

std::optional<StoredTextChange> launch_change_in_text(std::string_view text, const Uuid& id, const Timestamp& now) {
    const StoredCloneScan scan = scan_stored_clones(text, id);
    if (!scan.location) return std::nullopt;
    return launch_change_at(text, *scan.location, now);
}

std::optional<StoredTextChange> launch_change_at(std::string_view text, const StoredCloneLocation& location,
                                                 const Timestamp& now) {
    // The record itself must read, and read back to its own bytes, for the
    // copy of its other members to be what a save would write.
    const std::optional<CloneInstance> clone = read_located(text, location);
    if (!clone ||
        written_record(*clone) != text.substr(location.record_begin, location.record_end - location.record_begin))
        return std::nullopt;
    const std::uint64_t count = location.launch_count < std::numeric_limits<std::uint64_t>::max()
                                    ? location.launch_count + 1
                                    : location.launch_count;
    json::Writer fields(json::Layout::Compact);
    json::Codec<std::optional<Timestamp>>::write(fields, std::optional<Timestamp>(now));
    std::string launch_fields = fields.take();
    launch_fields += ",\n    \"launchCount\": ";
    launch_fields += std::to_string(count);
    return StoredTextChange{location.launch_fields_begin, location.launch_fields_end, std::move(launch_fields)};
}

std::optional<std::string> record_launch_in_text(std::string_view text, const Uuid& id, const Timestamp& now) {
    const std::optional<StoredTextChange> change = launch_change_in_text(text, id, now);
    if (!change) return std::nullopt;
    std::string changed;
    changed.reserve(text.size() + change->replacement.size());
    changed.append(text.substr(0, change->begin));
    changed.append(change->replacement);
    changed.append(text.substr(change->end));
    return changed;
}

}  // namespace mirrovane::store
