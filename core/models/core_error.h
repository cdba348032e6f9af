#pragma once
// The one error type of the core. Its message texts are what the person reads
// in the page's banner, so their wording is fixed.

#include <string>

#include "core/errors.h"
#include "core/result.h"

namespace mirrovane {

// Description of an I/O error: the system's text for its code followed by
// " (os error N)", or its own text.
std::string io_error_description(const IoError& error);

enum class CoreErrorKind {
    SourceAppNotFound,
    InvalidWebUrl,
    CloneNotMatched,
    UnsafePathOperation,
    Archive,
    Io,
    Json,
    OperationFailed,
};

struct CoreError {
    CoreErrorKind kind = CoreErrorKind::OperationFailed;
    std::string text;  // the carried text of every kind but Io and Json
    IoError io;        // kind Io
    JsonError json;    // kind Json

    CoreError() = default;
    // Explicit, so that a lower layer's error becomes the core's only where a
    // caller says so (TRY and unexpected() do it when they pass one up).
    explicit CoreError(IoError error) : kind(CoreErrorKind::Io), io(std::move(error)) {}
    explicit CoreError(JsonError error) : kind(CoreErrorKind::Json), json(std::move(error)) {}

    static CoreError source_app_not_found(std::string path) {
        return make(CoreErrorKind::SourceAppNotFound, std::move(path));
    }
    static CoreError invalid_web_url(std::string input) { return make(CoreErrorKind::InvalidWebUrl, std::move(input)); }
    static CoreError clone_not_matched(std::string query) {
        return make(CoreErrorKind::CloneNotMatched, std::move(query));
    }
    static CoreError unsafe_path_operation(std::string path) {
        return make(CoreErrorKind::UnsafePathOperation, std::move(path));
    }
    static CoreError archive(std::string what) { return make(CoreErrorKind::Archive, std::move(what)); }
    static CoreError operation_failed(std::string sentence) {
        return make(CoreErrorKind::OperationFailed, std::move(sentence));
    }
    static CoreError io_text(std::string own_text) { return CoreError(IoError::with_text(std::move(own_text))); }
    static CoreError io_os(int code) { return CoreError(IoError::from_os(code)); }

private:
    static CoreError make(CoreErrorKind kind, std::string text) {
        CoreError error;
        error.kind = kind;
        error.text = std::move(text);
        return error;
    }
};

std::string core_error_message(const CoreError& error);

template <class T>
using Result = Expected<T, CoreError>;

}  // namespace mirrovane
