#pragma once
// The error values of the lowest layers: the platform reports IoError, the
// JSON module JsonError. The core's own CoreError (core/models) is made from
// them, so these know nothing above them.

#include <cstddef>
#include <string>

namespace mirrovane {

// An I/O failure: an operating-system error code, or a text of our own when
// `os_code` is 0.
struct IoError {
    int os_code = 0;
    std::string text;

    static IoError from_os(int code) { return IoError{code, {}}; }
    static IoError with_text(std::string own_text) { return IoError{0, std::move(own_text)}; }
};

// A JSON reading or writing error. Reading errors carry a 1-based position;
// `line` 0 means none (writing errors and errors from parsed values).
struct JsonError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

// "message", or "message at line L column C" when the error has a position.
std::string json_error_description(const JsonError& error);

}  // namespace mirrovane
