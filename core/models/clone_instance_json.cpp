#include "core/models/clone_instance_json.h"

#include "core/models/enums_json.h"
#include "core/models/sub_records_json.h"

namespace mirrovane {

namespace {

using json::required;
using json::with_default;

// Each entry ties a member to its key and marks it as required or as having a default. A member
// added to the struct needs an entry here, or it is neither written nor read. The compiler catches
// a wrong member name but not a wrong key string, and changing a key cuts off the values already
// stored under the old one.
constexpr auto clone_instance_fields = json::describe_record<CloneInstance>(
    "CloneInstance", required<&CloneInstance::id>("id"), required<&CloneInstance::name>("name"),
    required<&CloneInstance::kind>("kind"), required<&CloneInstance::sourceAppName>("sourceAppName"),
    required<&CloneInstance::sourceAppPath>("sourceAppPath"), required<&CloneInstance::sourceAppId>("sourceAppId"),
    required<&CloneInstance::detectedEngine>("detectedEngine"), required<&CloneInstance::strategy>("strategy"),
    with_default<&CloneInstance::webUrl>("webUrl"), required<&CloneInstance::shortcutPath>("shortcutPath"),
    required<&CloneInstance::wmClassOrAumid>("wmClassOrAumid"),
    required<&CloneInstance::profileDirectoryPath>("profileDirectoryPath"),
    required<&CloneInstance::iconPngPath>("iconPngPath"), required<&CloneInstance::iconIcoPath>("iconIcoPath"),
    with_default<&CloneInstance::iconStyle>("iconStyle"), with_default<&CloneInstance::appearance>("appearance"),
    with_default<&CloneInstance::isolateHomeAndKeyring>("isolateHomeAndKeyring"),
    with_default<&CloneInstance::shareVscodeExtensions>("shareVscodeExtensions"),
    with_default<&CloneInstance::eraseDataOnExit>("eraseDataOnExit"),
    with_default<&CloneInstance::launchAtStartup>("launchAtStartup"),
    with_default<&CloneInstance::isFavorite>("isFavorite"),
    with_default<&CloneInstance::customArguments>("customArguments"),
    with_default<&CloneInstance::environmentVariables>("environmentVariables"),
    with_default<&CloneInstance::symlinkShare>("symlinkShare"), with_default<&CloneInstance::proxy>("proxy"),
    with_default<&CloneInstance::notes>("notes"), required<&CloneInstance::createdAt>("createdAt"),
    with_default<&CloneInstance::lastLaunchedAt>("lastLaunchedAt"),
    with_default<&CloneInstance::launchCount>("launchCount"));

}  // namespace

void clone_instance_to_json(const CloneInstance& clone, json::Writer& writer) {
    json::write_record(writer, clone, clone_instance_fields);
}

// Takes the record straight from the caller's reader and reports failure as a JsonError.
Expected<CloneInstance, JsonError> clone_instance_from_json(json::Reader& reader) {
    return json::read_record(reader, clone_instance_fields);
}

// For JSON already parsed into a value, such as one element of a larger document; the same table
// applies, but failure comes back as plain text.
Expected<CloneInstance, std::string> clone_instance_from_value(const json::Value& value) {
    return json::read_record(value, clone_instance_fields);
}

std::span<const json::Field<CloneInstance>> clone_instance_field_table() { return clone_instance_fields.fields; }

}  // namespace mirrovane
