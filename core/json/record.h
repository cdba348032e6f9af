#pragma once
// Records described once, by a table of their fields, and read from JSON text,
// read from a parsed value and written from that one description.
//
//     struct PidRecord { std::uint32_t pid = 0; Timestamp startedAt; std::string profilePath; std::string executable;
//     };
//
//     constexpr auto pid_record_fields = json::describe_record<PidRecord>("PidRecord",
//         json::required<&PidRecord::pid>("pid"),
//         json::required<&PidRecord::startedAt>("startedAt"),
//         json::with_default<&PidRecord::profilePath>("profilePath"),
//         json::with_default<&PidRecord::executable>("executable"));
//
//     Expected<PidRecord, JsonError> record = json::read_record(reader, pid_record_fields);
//     Expected<PidRecord, std::string> from_page = json::read_record(value, pid_record_fields);
//     json::write_record(writer, record, pid_record_fields);
//
// The table's order is the key order when written and the element order of
// the array form. Each field's type is read and written by its `Codec`
// (codecs.h); a second template argument names another codec for one field.
// A field `with_default` keeps, when absent, the value of a value-initialised
// record, so the record's own member initialisers are its reading defaults.
// To use a described record as a member of another, give it a Codec, e.g.
//     template <> struct json::Codec<PidRecord> : json::DescribedCodec<pid_record_fields> {};
// (the table must then be visible there) or, from its public functions,
//     template <> struct json::Codec<X> : json::FunctionCodec<X, &x_from_json, &x_from_value, &x_to_json> {};
//
// Reading, both sources: an object or an array, anything else is
// "invalid type: {found}, expected struct {name}". In an object, a key that
// names no field is skipped with its value; the first required field that
// did not appear, in table order, is "missing field `{key}`". An array holds
// the fields in table order; when it ends before a required field that is
// "invalid length {index}, expected struct {name} with {count} elements",
// fields with a default may be left off the end.
// From text: members in document order, a repeated key is
// "duplicate field `{key}`", an over-long array "trailing characters" (or
// "trailing comma"), every error placed. From a value: members in ascending
// key order (no repeats possible), an over-long array
// "invalid length {length}, expected fewer elements in array", no places.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/errors.h"
#include "core/json/codecs.h"
#include "core/json/messages.h"
#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/result.h"

namespace mirrovane::json {

template <class Record>
struct Field {
    std::string_view key;
    bool required = false;
    Expected<void, JsonError> (*read_text)(Reader&, Record&) = nullptr;
    Expected<void, std::string> (*read_value)(const Value&, Record&) = nullptr;
    void (*write)(Writer&, const Record&) = nullptr;
    // Read and written as a plain string (Codec<std::string>): any string
    // reads, and one without escapes or non-ASCII bytes is written as it is.
    bool plain_string = false;
};

template <class Record, std::size_t Count>
struct RecordDescription {
    static_assert(Count <= 64, "fields are tracked in one 64-bit mask");
    std::string_view name;  // "CloneInstance": messages say "struct CloneInstance"
    std::array<Field<Record>, Count> fields;
};

namespace detail {

template <class MemberPointer>
struct MemberTraits;
template <class R, class T>
struct MemberTraits<T R::*> {
    using Record = R;
    using Type = T;
};

template <auto Member, class FieldCodec>
constexpr Field<typename MemberTraits<decltype(Member)>::Record> make_field(std::string_view key, bool required) {
    using Record = typename MemberTraits<decltype(Member)>::Record;
    return Field<Record>{
        key,
        required,
        [](Reader& reader, Record& record) { return FieldCodec::read(reader, record.*Member); },
        [](const Value& value, Record& record) { return FieldCodec::read(value, record.*Member); },
        [](Writer& writer, const Record& record) { FieldCodec::write(writer, record.*Member); },
        std::is_same_v<FieldCodec, Codec<std::string>>,
    };
}

}  // namespace detail

template <auto Member, class FieldCodec = Codec<typename detail::MemberTraits<decltype(Member)>::Type>>
constexpr auto required(std::string_view key) {
    return detail::make_field<Member, FieldCodec>(key, true);
}

template <auto Member, class FieldCodec = Codec<typename detail::MemberTraits<decltype(Member)>::Type>>
constexpr auto with_default(std::string_view key) {
    return detail::make_field<Member, FieldCodec>(key, false);
}

template <class Record, class... More>
constexpr RecordDescription<Record, 1 + sizeof...(More)> describe_record(std::string_view name, Field<Record> first,
                                                                         More... more) {
    return RecordDescription<Record, 1 + sizeof...(More)>{name, {first, more...}};
}

namespace detail {

// Keys usually come in table order, so the field after the previous one is
// tried first.
template <class Record, std::size_t Count>
std::size_t find_field(const RecordDescription<Record, Count>& description, std::string_view key, std::size_t hint) {
    if (hint < Count && description.fields[hint].key == key) return hint;
    for (std::size_t index = 0; index < Count; ++index)
        if (description.fields[index].key == key) return index;
    return Count;
}

template <class Record, std::size_t Count>
std::string missing_required(const RecordDescription<Record, Count>& description, std::uint64_t seen) {
    for (std::size_t index = 0; index < Count; ++index) {
        const Field<Record>& field = description.fields[index];
        if (field.required && (seen & (std::uint64_t{1} << index)) == 0) return missing_field_message(field.key);
    }
    return {};
}

// The first required field from `start` on, as the invalid-length message.
template <class Record, std::size_t Count>
std::string short_array(const RecordDescription<Record, Count>& description, std::size_t start) {
    for (std::size_t index = start; index < Count; ++index)
        if (description.fields[index].required)
            return invalid_length_message(index, struct_length_expectation(description.name, Count));
    return {};
}

template <class Record, std::size_t Count>
Expected<void, JsonError> read_members(Reader& reader, const RecordDescription<Record, Count>& description,
                                       Record& record) {
    std::uint64_t seen = 0;
    std::size_t hint = 0;
    bool first = true;
    for (;;) {
        TRY_ASSIGN(const auto key, reader.next_key(first));
        if (!key) break;
        const std::size_t index = find_field(description, *key, hint);
        if (index == Count) {
            TRY(reader.object_colon());
            TRY(reader.skip_value());
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << index;
        if ((seen & bit) != 0)
            return unexpected(Reader::unplaced(duplicate_field_message(description.fields[index].key)));
        seen |= bit;
        hint = index + 1;
        TRY(reader.object_colon());
        TRY(description.fields[index].read_text(reader, record));
    }
    std::string missing = missing_required(description, seen);
    if (!missing.empty()) return unexpected(Reader::unplaced(std::move(missing)));
    return {};
}

template <class Record, std::size_t Count>
Expected<void, JsonError> read_elements(Reader& reader, const RecordDescription<Record, Count>& description,
                                        Record& record) {
    bool first = true;
    for (std::size_t index = 0; index < Count; ++index) {
        TRY_ASSIGN(const bool more, reader.next_element(first));
        if (!more) {
            std::string fault = short_array(description, index);
            if (!fault.empty()) return unexpected(Reader::unplaced(std::move(fault)));
            return {};
        }
        TRY(description.fields[index].read_text(reader, record));
    }
    return {};
}

// An object or array body between its brackets; errors without a place are
// placed after the closing bracket (or where reading of it stopped).
template <class ReadBody>
Expected<void, JsonError> read_bracketed(Reader& reader, ReadBody&& read_body, bool object) {
    TRY(reader.enter_nested());
    Expected<void, JsonError> result = read_body();
    reader.leave_nested();
    Expected<void, JsonError> closing = object ? reader.end_object() : reader.end_array();
    if (!result) return unexpected(reader.with_position(std::move(result).error()));
    return closing;
}

}  // namespace detail

// Reads the record at the reader's next value into `record`, which holds the
// defaults beforehand; the reader is left just after the value.
template <class Record, std::size_t Count>
Expected<void, JsonError> read_record_into(Reader& reader, const RecordDescription<Record, Count>& description,
                                           Record& record) {
    const int next = reader.peek_after_whitespace();
    if (next == '{')
        return detail::read_bracketed(
            reader, [&] { return detail::read_members(reader, description, record); }, true);
    if (next == '[')
        return detail::read_bracketed(
            reader, [&] { return detail::read_elements(reader, description, record); }, false);
    if (next < 0) return unexpected(reader.error_at_next(syntax::eof_value));
    return unexpected(reader.invalid_type(struct_expectation(description.name)));
}

template <class Record, std::size_t Count>
Expected<void, std::string> read_record_into(const Value& value, const RecordDescription<Record, Count>& description,
                                             Record& record) {
    if (value.is_object()) {
        std::uint64_t seen = 0;
        for (const auto& [key, member] : value.as_object()) {
            const std::size_t index = detail::find_field(description, key, Count);
            if (index == Count) continue;
            seen |= std::uint64_t{1} << index;
            TRY(description.fields[index].read_value(member, record));
        }
        std::string missing = detail::missing_required(description, seen);
        if (!missing.empty()) return unexpected(std::move(missing));
        return {};
    }
    if (value.is_array()) {
        const Array& elements = value.as_array();
        for (std::size_t index = 0; index < Count; ++index) {
            if (index < elements.size()) {
                TRY(description.fields[index].read_value(elements[index], record));
                continue;
            }
            std::string fault = detail::short_array(description, index);
            if (!fault.empty()) return unexpected(std::move(fault));
            break;
        }
        if (elements.size() > Count)
            return unexpected(invalid_length_message(elements.size(), "fewer elements in array"));
        return {};
    }
    return unexpected(invalid_type_of(value, struct_expectation(description.name)));
}

template <class Record, std::size_t Count>
Expected<Record, JsonError> read_record(Reader& reader, const RecordDescription<Record, Count>& description) {
    Record record{};
    TRY(read_record_into(reader, description, record));
    return record;
}

template <class Record, std::size_t Count>
Expected<Record, std::string> read_record(const Value& value, const RecordDescription<Record, Count>& description) {
    Record record{};
    TRY(read_record_into(value, description, record));
    return record;
}

template <class Record, std::size_t Count>
void write_record(Writer& writer, const Record& record, const RecordDescription<Record, Count>& description) {
    writer.begin_object();
    for (const Field<Record>& field : description.fields) {
        writer.key(field.key);
        field.write(writer, record);
    }
    writer.end_object();
}

// The codec of a record whose table is visible: `Description` is a constexpr
// RecordDescription with static storage.
template <const auto& Description>
struct DescribedCodec {
    template <class Record>
    static Expected<void, JsonError> read(Reader& reader, Record& out) {
        out = Record{};
        return read_record_into(reader, Description, out);
    }
    template <class Record>
    static Expected<void, std::string> read(const Value& value, Record& out) {
        out = Record{};
        return read_record_into(value, Description, out);
    }
    template <class Record>
    static void write(Writer& writer, const Record& record) {
        write_record(writer, record, Description);
    }
};

// The codec of a record known by its public reading and writing functions.
template <class Record, Expected<Record, JsonError> (*FromJson)(Reader&),
          Expected<Record, std::string> (*FromValue)(const Value&), void (*ToJson)(const Record&, Writer&)>
struct FunctionCodec {
    static Expected<void, JsonError> read(Reader& reader, Record& out) {
        TRY_ASSIGN(out, FromJson(reader));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, Record& out) {
        TRY_ASSIGN(out, FromValue(value));
        return {};
    }
    static void write(Writer& writer, const Record& record) { ToJson(record, writer); }
};

}  // namespace mirrovane::json
