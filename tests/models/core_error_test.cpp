/*
 * Checks the wording that core_error_message gives to errors of different kinds, then the early
 * return of TRY_ASSIGN through two small chained functions.
 */
#include "core/models/core_error.h"

#include <gtest/gtest.h>

namespace mirrovane {
namespace {

TEST(CoreErrorMessage, EveryKindHasItsFixedWording) {
    struct Case {
        CoreError error;
        std::string expected;
    };
    const Case cases[] = {
        {CoreError::source_app_not_found(""), "Source application not found at: "},
        {CoreError::invalid_web_url("  "), "Invalid web URL:   "},
        {CoreError::clone_not_matched("abc"), "No clone matched 'abc'"},
        {CoreError::unsafe_path_operation("/"), "Refused unsafe path operation outside managed profile root: /"},
        {CoreError::archive("bad entry"), "Archive error: bad entry"},
        {CoreError::io_text("store is busy"), "IO error: store is busy"},
        {CoreError::io_os(2), "IO error: No such file or directory (os error 2)"},
        {CoreError(JsonError{"expected value", 3, 5}), "JSON error: expected value at line 3 column 5"},
        {CoreError(JsonError{"writer failed", 0, 0}), "JSON error: writer failed"},
        {CoreError::operation_failed("Failed to write icon"), "Operation failed: Failed to write icon"},
    };
    for (const Case& c : cases) EXPECT_EQ(core_error_message(c.error), c.expected);
}

Result<int> half(int value) {
    if (value % 2) return unexpected(CoreError::operation_failed("odd"));
    return value / 2;
}

// Each TRY_ASSIGN either declares the variable from the value or returns the error from quarter()
// at once, so `second` is computed only when the first halving succeeded.
Result<int> quarter(int value) {
    TRY_ASSIGN(int first, half(value));
    TRY_ASSIGN(int second, half(first));
    return second;
}

TEST(ResultHelpers, EarlyReturnCarriesTheFirstError) {
    EXPECT_EQ(quarter(8).value(), 2);
    // half(6) gives 3 and half(3) fails, so the error comes from the second TRY_ASSIGN.
    const auto failed = quarter(6);
    ASSERT_FALSE(failed);
    EXPECT_EQ(core_error_message(failed.error()), "Operation failed: odd");
}

}  // namespace
}  // namespace mirrovane
