#pragma once
// The record a clone archive carries as manifest.json: the format version,
// when and on which system it was made, and the clone record itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/result.h"
#include "core/text/timestamp.h"

namespace mirrovane {

inline constexpr std::uint32_t clone_archive_format_version = 1;
// The archive format names the system it was made on (the platform's word);
// readers accept any word.
std::string_view clone_archive_source_os();

struct CloneArchiveManifest {
    std::uint32_t formatVersion = clone_archive_format_version;
    Timestamp exportedAt;
    std::string sourceOs;
    CloneInstance clone;

    friend bool operator==(const CloneArchiveManifest&, const CloneArchiveManifest&) = default;
};

// Every key in declaration order, all required; the clone as its stored form.
void clone_archive_manifest_to_json(const CloneArchiveManifest& manifest, json::Writer& writer);
Expected<CloneArchiveManifest, JsonError> clone_archive_manifest_from_json(json::Reader& reader);
Expected<CloneArchiveManifest, std::string> clone_archive_manifest_from_value(const json::Value& value);

// The stored layout: two blanks per level, no final line break.
std::string clone_archive_manifest_text(const CloneArchiveManifest& manifest);
// The whole text: one object (or four-element array) and nothing after it
// but JSON white space. A byte-order mark is not skipped.
Expected<CloneArchiveManifest, JsonError> read_clone_archive_manifest(std::string_view text);

}  // namespace mirrovane

namespace mirrovane::json {

template <>
struct Codec<CloneArchiveManifest>
    : FunctionCodec<CloneArchiveManifest, &clone_archive_manifest_from_json, &clone_archive_manifest_from_value,
                    &clone_archive_manifest_to_json> {};

}  // namespace mirrovane::json
