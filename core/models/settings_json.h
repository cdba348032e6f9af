#pragma once
// JSON forms of the settings, the workspace groups and the create request.
// Settings and groups are written as objects in declaration order; the create
// request is only read. All are read from text or a parsed value, in object
// or array form (core/json/record.h has the rules and messages).
//
// Required: CloneSettings `defaultProfilesRoot`; every member of
// CloneWorkspaceGroup; CloneCreateSpec `kind` and `name`. Other members take
// the member initialisers of settings_records.h when absent.

#include <string>

#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/core_error.h"
#include "core/models/settings_records.h"
#include "core/result.h"

namespace mirrovane {

void clone_settings_to_json(const CloneSettings& settings, json::Writer& writer);
Expected<CloneSettings, JsonError> clone_settings_from_json(json::Reader& reader);
Expected<CloneSettings, std::string> clone_settings_from_value(const json::Value& value);

void clone_workspace_group_to_json(const CloneWorkspaceGroup& group, json::Writer& writer);
Expected<CloneWorkspaceGroup, JsonError> clone_workspace_group_from_json(json::Reader& reader);
Expected<CloneWorkspaceGroup, std::string> clone_workspace_group_from_value(const json::Value& value);

Expected<CloneCreateSpec, JsonError> clone_create_spec_from_json(json::Reader& reader);
Expected<CloneCreateSpec, std::string> clone_create_spec_from_value(const json::Value& value);

}  // namespace mirrovane

namespace mirrovane::json {

template <>
struct Codec<CloneSettings>
    : FunctionCodec<CloneSettings, &clone_settings_from_json, &clone_settings_from_value, &clone_settings_to_json> {};
template <>
struct Codec<CloneWorkspaceGroup> : FunctionCodec<CloneWorkspaceGroup, &clone_workspace_group_from_json,
                                                  &clone_workspace_group_from_value, &clone_workspace_group_to_json> {};

}  // namespace mirrovane::json
