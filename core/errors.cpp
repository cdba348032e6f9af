/*
 * Builds the readable text of a JsonError, leaving out the position when `line` is 0.
 */
#include "core/errors.h"

namespace mirrovane {

std::string json_error_description(const JsonError& error) {
    if (error.line == 0) return error.message;
    return error.message + " at line " + std::to_string(error.line) + " column " + std::to_string(error.column);
}

}  // namespace mirrovane
