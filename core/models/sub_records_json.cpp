/*
 * Maps the small clone records to and from JSON through one constant field table per record. Each
 * table ties a key to a member and marks it required or defaulted. The writer, the text reader and
 * the parsed-value reader of a record share its table, so a key added there reaches all three.
 * Table order follows the declaration order in the struct, which is the order promised for output.
 */
#include "core/models/sub_records_json.h"

#include "core/models/enums_json.h"

namespace mirrovane {

namespace {

using json::required;
using json::with_default;

// The two required keys have no useful initialiser to fall back on. An object holding just
// badgeText "2" and badgeColorHex "#3B82F6" reads as a style equal to default_icon_style().
constexpr auto icon_style_fields = json::describe_record<IconStyleConfig>(
    "IconStyleConfig", required<&IconStyleConfig::badgeText>("badgeText"),
    required<&IconStyleConfig::badgeColorHex>("badgeColorHex"),
    with_default<&IconStyleConfig::badgeStyle>("badgeStyle"), with_default<&IconStyleConfig::showRing>("showRing"),
    with_default<&IconStyleConfig::customIconImagePath>("customIconImagePath"),
    with_default<&IconStyleConfig::labelTextColorHex>("labelTextColorHex"),
    with_default<&IconStyleConfig::labelOutlineColorHex>("labelOutlineColorHex"),
    with_default<&IconStyleConfig::labelPositionY>("labelPositionY"));

// With no required key, an empty object reads as default_proxy_config(): disabled, Http, an empty
// host and port 8080.
constexpr auto proxy_fields = json::describe_record<CloneProxyConfig>(
    "CloneProxyConfig", with_default<&CloneProxyConfig::isEnabled>("isEnabled"),
    with_default<&CloneProxyConfig::scheme>("scheme"), with_default<&CloneProxyConfig::host>("host"),
    with_default<&CloneProxyConfig::port>("port"), with_default<&CloneProxyConfig::bypassList>("bypassList"));

// Both keys are required, so an entry without "value" is refused instead of becoming a variable
// set to empty text.
constexpr auto env_var_fields = json::describe_record<EnvVarEntry>("EnvVarEntry", required<&EnvVarEntry::key>("key"),
                                                                   required<&EnvVarEntry::value>("value"));

// A missing key means the initialiser, not false: an object with just shareSsh true still shares
// Desktop, Documents and Downloads. Turning those off takes an explicit false.
constexpr auto symlink_share_fields = json::describe_record<SymlinkShareOptions>(
    "SymlinkShareOptions", with_default<&SymlinkShareOptions::shareDesktop>("shareDesktop"),
    with_default<&SymlinkShareOptions::shareDocuments>("shareDocuments"),
    with_default<&SymlinkShareOptions::shareDownloads>("shareDownloads"),
    with_default<&SymlinkShareOptions::shareSsh>("shareSsh"),
    with_default<&SymlinkShareOptions::shareGitConfig>("shareGitConfig"),
    with_default<&SymlinkShareOptions::shareDocker>("shareDocker"),
    with_default<&SymlinkShareOptions::shareShellRc>("shareShellRc"));

}  // namespace

void icon_style_config_to_json(const IconStyleConfig& style, json::Writer& writer) {
    json::write_record(writer, style, icon_style_fields);
}
Expected<IconStyleConfig, JsonError> icon_style_config_from_json(json::Reader& reader) {
    return json::read_record(reader, icon_style_fields);
}
// Works on an already parsed value, so failure is a plain message instead of the JsonError that
// the text reader returns.
Expected<IconStyleConfig, std::string> icon_style_config_from_value(const json::Value& value) {
    return json::read_record(value, icon_style_fields);
}

void clone_proxy_config_to_json(const CloneProxyConfig& proxy, json::Writer& writer) {
    json::write_record(writer, proxy, proxy_fields);
}
Expected<CloneProxyConfig, JsonError> clone_proxy_config_from_json(json::Reader& reader) {
    return json::read_record(reader, proxy_fields);
}
Expected<CloneProxyConfig, std::string> clone_proxy_config_from_value(const json::Value& value) {
    return json::read_record(value, proxy_fields);
}

void env_var_entry_to_json(const EnvVarEntry& entry, json::Writer& writer) {
    json::write_record(writer, entry, env_var_fields);
}
Expected<EnvVarEntry, JsonError> env_var_entry_from_json(json::Reader& reader) {
    return json::read_record(reader, env_var_fields);
}
Expected<EnvVarEntry, std::string> env_var_entry_from_value(const json::Value& value) {
    return json::read_record(value, env_var_fields);
}

void symlink_share_options_to_json(const SymlinkShareOptions& options, json::Writer& writer) {
    json::write_record(writer, options, symlink_share_fields);
}
Expected<SymlinkShareOptions, JsonError> symlink_share_options_from_json(json::Reader& reader) {
    return json::read_record(reader, symlink_share_fields);
}
Expected<SymlinkShareOptions, std::string> symlink_share_options_from_value(const json::Value& value) {
    return json::read_record(value, symlink_share_fields);
}

}  // namespace mirrovane
