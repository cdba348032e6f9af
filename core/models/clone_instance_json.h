#pragma once
// The clone record's JSON forms: the stored form (clones.json, archive
// manifests) and the command form (compact, sent to the page), both with
// every key in declaration order and none left out (none is null). Read from
// text or from a parsed value, in object or array form.
//
// Required: id, name, kind, sourceAppName, sourceAppPath, sourceAppId,
// detectedEngine, strategy, shortcutPath, wmClassOrAumid,
// profileDirectoryPath, iconPngPath, iconIcoPath, createdAt. Every other key
// takes the member initialiser of clone_instance.h when absent; only webUrl
// and lastLaunchedAt accept null.

#include <span>
#include <string>

#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/result.h"

namespace mirrovane {

void clone_instance_to_json(const CloneInstance& clone, json::Writer& writer);
// Reads one record at the reader's next value and leaves the reader after it.
Expected<CloneInstance, JsonError> clone_instance_from_json(json::Reader& reader);
Expected<CloneInstance, std::string> clone_instance_from_value(const json::Value& value);
// The record's field table, in its written order.
std::span<const json::Field<CloneInstance>> clone_instance_field_table();

}  // namespace mirrovane

namespace mirrovane::json {

// So that lists of clones read and write as json::read_document<std::vector<CloneInstance>>(text).
template <>
struct Codec<CloneInstance>
    : FunctionCodec<CloneInstance, &clone_instance_from_json, &clone_instance_from_value, &clone_instance_to_json> {};

}  // namespace mirrovane::json
