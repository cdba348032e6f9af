/*
 * Converts a clone archive's manifest to and from JSON, with one field table driving the record
 * writer and both record readers, so the keys written and the keys read stay in step.
 */
#include "core/storage/clone_archive_manifest.h"

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/platform/platform.h"

namespace mirrovane {

namespace {

// Renaming a key here changes reading and writing at once, so manifests already exported under the
// old key no longer match.
constexpr auto manifest_fields = json::describe_record<CloneArchiveManifest>(
    "CloneArchiveManifest", json::required<&CloneArchiveManifest::formatVersion>("formatVersion"),
    json::required<&CloneArchiveManifest::exportedAt>("exportedAt"),
    json::required<&CloneArchiveManifest::sourceOs>("sourceOs"), json::required<&CloneArchiveManifest::clone>("clone"));

}  // namespace

void clone_archive_manifest_to_json(const CloneArchiveManifest& manifest, json::Writer& writer) {
    json::write_record(writer, manifest, manifest_fields);
}

Expected<CloneArchiveManifest, JsonError> clone_archive_manifest_from_json(json::Reader& reader) {
    return json::read_record(reader, manifest_fields);
}

// Works on an already parsed value and reports failure as plain text, where the reader form gives
// a JsonError.
Expected<CloneArchiveManifest, std::string> clone_archive_manifest_from_value(const json::Value& value) {
    return json::read_record(value, manifest_fields);
}

std::string_view clone_archive_source_os() { return platform::platform_word(); }

std::string clone_archive_manifest_text(const CloneArchiveManifest& manifest) {
    return json::write_document(manifest, json::Layout::Stored);
}

// The format version is handed back as read; no comparison with a supported version happens at
// this step.
Expected<CloneArchiveManifest, JsonError> read_clone_archive_manifest(std::string_view text) {
    return json::read_document<CloneArchiveManifest>(text);
}

}  // namespace mirrovane
