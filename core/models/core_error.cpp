/*
 * Builds the sentence shown for a core error by putting a prefix chosen by its kind before the
 * carried text, or before a description of the nested I/O or JSON error.
 */
#include "core/models/core_error.h"

#include "core/platform/platform.h"

namespace mirrovane {

std::string io_error_description(const IoError& error) {
    // Code 0 means there is no system error, so the error's own text stands alone; with any other
    // code that text is ignored.
    if (error.os_code == 0) return error.text;
    return platform::os_error_text(error.os_code) + " (os error " + std::to_string(error.os_code) + ")";
}

std::string core_error_message(const CoreError& error) {
    switch (error.kind) {
        case CoreErrorKind::SourceAppNotFound: return "Source application not found at: " + error.text;
        case CoreErrorKind::InvalidWebUrl: return "Invalid web URL: " + error.text;
        case CoreErrorKind::CloneNotMatched: return "No clone matched '" + error.text + "'";
        case CoreErrorKind::UnsafePathOperation:
            return "Refused unsafe path operation outside managed profile root: " + error.text;
        case CoreErrorKind::Archive: return "Archive error: " + error.text;
        case CoreErrorKind::Io: return "IO error: " + io_error_description(error.io);
        case CoreErrorKind::Json: return "JSON error: " + json_error_description(error.json);
        case CoreErrorKind::OperationFailed: return "Operation failed: " + error.text;
    }
    // Reached only if kind holds a value outside the enumeration. The switch has no default, so a
    // compiler can warn when a new kind lacks its sentence.
    return {};
}

}  // namespace mirrovane
