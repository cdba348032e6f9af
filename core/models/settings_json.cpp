/*
 * Describes three records as tables that pair each JSON key with a struct member and say whether
 * the key is required or may fall back to a default. The public functions only hand a table to the
 * generic record reader or writer, so the reader form, the value form and the written form of a
 * record cannot drift apart. To change a record's JSON, change its table together with the struct.
 * The tables are constants, and no state is kept between calls.
 */
#include "core/models/settings_json.h"

#include "core/models/enums_json.h"
#include "core/models/sub_records_json.h"

namespace mirrovane {

namespace {

using json::required;
using json::with_default;

// The profiles root is required because its member initialiser is only an empty string; the real
// default is worked out at run time by default_clone_settings. Files that lack one of the other
// keys still load, with the initialiser's value, so a new setting should also be added with a
// default.
constexpr auto settings_fields = json::describe_record<CloneSettings>(
    "CloneSettings", required<&CloneSettings::defaultProfilesRoot>("defaultProfilesRoot"),
    with_default<&CloneSettings::defaultAddToDockOrTaskbar>("defaultAddToDockOrTaskbar"),
    with_default<&CloneSettings::defaultCreateDesktopShortcut>("defaultCreateDesktopShortcut"),
    with_default<&CloneSettings::confirmBeforeReset>("confirmBeforeReset"),
    with_default<&CloneSettings::language>("language"));

// Everything is required, even launchDelayMs, whose initialiser of 0 is therefore not used for an
// absent key. A new member added as required would make groups stored without it fail to read.
constexpr auto group_fields = json::describe_record<CloneWorkspaceGroup>(
    "CloneWorkspaceGroup", required<&CloneWorkspaceGroup::id>("id"), required<&CloneWorkspaceGroup::name>("name"),
    required<&CloneWorkspaceGroup::colorHex>("colorHex"), required<&CloneWorkspaceGroup::cloneIds>("cloneIds"),
    required<&CloneWorkspaceGroup::launchDelayMs>("launchDelayMs"),
    required<&CloneWorkspaceGroup::createdAt>("createdAt"));

// Only the kind and the name must be sent. The table does not tie other keys to the kind: a web
// app request without webUrl still reads, with the member left empty, so whoever uses the request
// has to check such combinations. Keys left out take the struct's initialisers, for instance
// isolateHomeAndKeyring true and eraseDataOnExit false.
constexpr auto create_spec_fields = json::describe_record<CloneCreateSpec>(
    "CloneCreateSpec", required<&CloneCreateSpec::kind>("kind"), required<&CloneCreateSpec::name>("name"),
    with_default<&CloneCreateSpec::sourceAppPath>("sourceAppPath"),
    with_default<&CloneCreateSpec::sourceAppName>("sourceAppName"), with_default<&CloneCreateSpec::webUrl>("webUrl"),
    with_default<&CloneCreateSpec::strategy>("strategy"),
    with_default<&CloneCreateSpec::customProfileDirectory>("customProfileDirectory"),
    with_default<&CloneCreateSpec::iconStyle>("iconStyle"), with_default<&CloneCreateSpec::appearance>("appearance"),
    with_default<&CloneCreateSpec::isolateHomeAndKeyring>("isolateHomeAndKeyring"),
    with_default<&CloneCreateSpec::shareVscodeExtensions>("shareVscodeExtensions"),
    with_default<&CloneCreateSpec::eraseDataOnExit>("eraseDataOnExit"),
    with_default<&CloneCreateSpec::launchAtStartup>("launchAtStartup"),
    with_default<&CloneCreateSpec::customArguments>("customArguments"),
    with_default<&CloneCreateSpec::environmentVariables>("environmentVariables"),
    with_default<&CloneCreateSpec::symlinkShare>("symlinkShare"), with_default<&CloneCreateSpec::proxy>("proxy"),
    with_default<&CloneCreateSpec::notes>("notes"),
    with_default<&CloneCreateSpec::addToDockOrTaskbar>("addToDockOrTaskbar"),
    with_default<&CloneCreateSpec::createDesktopShortcut>("createDesktopShortcut"));

}  // namespace

// Fields are written in the order of the table, which has to stay the declaration order promised
// in the header.
void clone_settings_to_json(const CloneSettings& settings, json::Writer& writer) {
    json::write_record(writer, settings, settings_fields);
}
Expected<CloneSettings, JsonError> clone_settings_from_json(json::Reader& reader) {
    return json::read_record(reader, settings_fields);
}
// Fails with plain text and not a JsonError, since a parsed value no longer has a position in the
// text to report.
Expected<CloneSettings, std::string> clone_settings_from_value(const json::Value& value) {
    return json::read_record(value, settings_fields);
}

void clone_workspace_group_to_json(const CloneWorkspaceGroup& group, json::Writer& writer) {
    json::write_record(writer, group, group_fields);
}
Expected<CloneWorkspaceGroup, JsonError> clone_workspace_group_from_json(json::Reader& reader) {
    return json::read_record(reader, group_fields);
}
Expected<CloneWorkspaceGroup, std::string> clone_workspace_group_from_value(const json::Value& value) {
    return json::read_record(value, group_fields);
}

// This record has no writing counterpart, and so no Codec in the header: requests come in but are
// not sent back out.
Expected<CloneCreateSpec, JsonError> clone_create_spec_from_json(json::Reader& reader) {
    return json::read_record(reader, create_spec_fields);
}
Expected<CloneCreateSpec, std::string> clone_create_spec_from_value(const json::Value& value) {
    return json::read_record(value, create_spec_fields);
}

}  // namespace mirrovane
