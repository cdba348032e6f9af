#pragma once
// JSON forms of the small records a clone carries: icon style, proxy,
// environment entries and shared-folder choices. Written as objects with the
// members in declaration order; read from text or from a parsed value in
// object or array form (core/json/record.h has the rules and messages).
//
// Readers' defaults are the member initialisers of sub_records.h. Required:
// `badgeText` and `badgeColorHex` of IconStyleConfig, `key` and `value` of
// EnvVarEntry. `labelPositionY` takes any number that fits a float; one
// beyond the float range is refused, since it could not be written back.

#include <string>
#include <vector>

#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "core/models/core_error.h"
#include "core/models/sub_records.h"
#include "core/result.h"

namespace mirrovane {

void icon_style_config_to_json(const IconStyleConfig& style, json::Writer& writer);
Expected<IconStyleConfig, JsonError> icon_style_config_from_json(json::Reader& reader);
Expected<IconStyleConfig, std::string> icon_style_config_from_value(const json::Value& value);

void clone_proxy_config_to_json(const CloneProxyConfig& proxy, json::Writer& writer);
Expected<CloneProxyConfig, JsonError> clone_proxy_config_from_json(json::Reader& reader);
Expected<CloneProxyConfig, std::string> clone_proxy_config_from_value(const json::Value& value);

void env_var_entry_to_json(const EnvVarEntry& entry, json::Writer& writer);
Expected<EnvVarEntry, JsonError> env_var_entry_from_json(json::Reader& reader);
Expected<EnvVarEntry, std::string> env_var_entry_from_value(const json::Value& value);

void symlink_share_options_to_json(const SymlinkShareOptions& options, json::Writer& writer);
Expected<SymlinkShareOptions, JsonError> symlink_share_options_from_json(json::Reader& reader);
Expected<SymlinkShareOptions, std::string> symlink_share_options_from_value(const json::Value& value);

}  // namespace mirrovane

namespace mirrovane::json {

template <>
struct Codec<IconStyleConfig> : FunctionCodec<IconStyleConfig, &icon_style_config_from_json,
                                              &icon_style_config_from_value, &icon_style_config_to_json> {};
template <>
struct Codec<CloneProxyConfig> : FunctionCodec<CloneProxyConfig, &clone_proxy_config_from_json,
                                               &clone_proxy_config_from_value, &clone_proxy_config_to_json> {};
template <>
struct Codec<EnvVarEntry>
    : FunctionCodec<EnvVarEntry, &env_var_entry_from_json, &env_var_entry_from_value, &env_var_entry_to_json> {};
template <>
struct Codec<SymlinkShareOptions> : FunctionCodec<SymlinkShareOptions, &symlink_share_options_from_json,
                                                  &symlink_share_options_from_value, &symlink_share_options_to_json> {};

}  // namespace mirrovane::json
