#pragma once
// The JSON forms of the enumerations: written as the variant's name in a
// string; read in two shapes, the plain string and an object with one member
// whose key is the name and whose value is null ({"dark": null}).
//
// Messages: a name that is no variant is
// "unknown variant `Light`, expected one of `followSystem`, `light`, `dark`"
// (two names: "expected `appInstance` or `webApp`"). From text anything but a
// string or an object is "expected value", an empty object too, and an object
// with more members fails at the byte after its first member. From a value:
// "invalid type: {found}, expected string or map", and an object without
// exactly one member "invalid value: map, expected map with a single key".
// A member value other than null is "invalid type: {found}, expected unit".

#include <span>
#include <string>
#include <string_view>

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/core_error.h"
#include "core/models/enums.h"
#include "core/result.h"

namespace mirrovane {

template <class E>
concept NamedEnum = requires {
    EnumNames<E>::names;
};

std::string unknown_variant_message(std::string_view found, std::span<const std::string_view> names);

// The index of the variant read, in `names`.
Expected<std::size_t, JsonError> variant_from_json(json::Reader& reader, std::span<const std::string_view> names);
Expected<std::size_t, std::string> variant_from_value(const json::Value& value,
                                                      std::span<const std::string_view> names);

template <NamedEnum E>
Expected<E, JsonError> enum_from_json(json::Reader& reader) {
    TRY_ASSIGN(const std::size_t index, variant_from_json(reader, EnumNames<E>::names));
    return static_cast<E>(index);
}

template <NamedEnum E>
Expected<E, std::string> enum_from_value(const json::Value& value) {
    TRY_ASSIGN(const std::size_t index, variant_from_value(value, EnumNames<E>::names));
    return static_cast<E>(index);
}

template <NamedEnum E>
void enum_to_json(E value, json::Writer& writer) {
    writer.string(to_text(value));
}

}  // namespace mirrovane

namespace mirrovane::json {

template <NamedEnum E>
struct Codec<E> {
    static Expected<void, JsonError> read(Reader& reader, E& out) {
        TRY_ASSIGN(out, enum_from_json<E>(reader));
        return {};
    }
    static Expected<void, std::string> read(const Value& value, E& out) {
        TRY_ASSIGN(out, enum_from_value<E>(value));
        return {};
    }
    static void write(Writer& writer, E value) { enum_to_json(value, writer); }
};

}  // namespace mirrovane::json
