// What the core reports about a clone, in its one compact JSON form.

#include <gtest/gtest.h>

#include "core/json/writer.h"
#include "core/models/status_json.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

// Gives each test its own temporary home, set up before the body and removed after it.
class StatusJson : public ::testing::Test {
protected:
    testing::TempHome home;
};

// Hands a fresh compact writer to the callback and returns the text by taking it out of the
// writer, which is finished with at that point.
template <class Write>
std::string compact(Write&& write) {
    json::Writer writer(json::Layout::Compact);
    write(writer);
    return writer.take();
}

TEST_F(StatusJson, RuntimeStatusWritesEveryKeyAlsoWhenNotRunning) {
    EXPECT_EQ(compact([](json::Writer& w) { runtime_status_to_json(RuntimeStatus{}, w); }),
              R"({"isRunning":false,"pid":null,"memoryBytes":0,"processCount":0,"startedAt":null})");
    // The pid and byte count are the largest 32-bit and 64-bit unsigned numbers. They must appear
    // digit for digit; passing through a double would turn the latter into 18446744073709551616.
    // The timestamp is 37230 seconds after midnight, which is 10:20:30.
    const RuntimeStatus running{true, 4294967295u, 18446744073709551615u, 3, Timestamp{1740824430, 0}};
    EXPECT_EQ(compact([&](json::Writer& w) { runtime_status_to_json(running, w); }),
              R"({"isRunning":true,"pid":4294967295,"memoryBytes":18446744073709551615,"processCount":3,)"
              R"("startedAt":"2025-03-01T10:20:30Z"})");
}

TEST_F(StatusJson, StorageBreakdownKeepsTheTableOrderWithTotalLast) {
    StorageBreakdown breakdown;
    // Only two members are set, so the rest show that zero and false are written and not left out.
    breakdown.iconBytes = 1234;
    breakdown.totalBytes = 18446744073709551615u;
    EXPECT_EQ(compact([&](json::Writer& w) { storage_breakdown_to_json(breakdown, w); }),
              R"({"shortcutBytes":0,"profileDataBytes":0,"iconBytes":1234,"profileFileCount":0,)"
              R"("shortcutExists":false,"profileExists":false,"totalBytes":18446744073709551615})");
}

TEST_F(StatusJson, DoctorIssuesAreAnArrayWithEscapedTextsAndPlainUtf8) {
    EXPECT_EQ(compact([](json::Writer& w) { doctor_issues_to_json({}, w); }), "[]");
    const DoctorIssue issue{parse_uuid("5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab").value(), "Say \"hi\"\\\x01", "warning",
                            "\xc3\xa7\xc4\xb1 \xe2\x80\x94 eksik"};
    // Writing the list under a key inside an object shows that the function emits just the array
    // value, with a comma between entries, and leaves the enclosing braces to its caller.
    const std::string text = compact([&](json::Writer& w) {
        w.begin_object();
        w.key("issues");
        doctor_issues_to_json({issue, issue}, w);
        w.end_object();
    });
    // The quote, backslash and control byte 1 are escaped, while the multi-byte UTF-8 letters pass
    // through unchanged.
    const std::string one = R"({"cloneId":"5f0c2b9e-4d1a-4c3e-9b7a-0123456789ab","cloneName":"Say \"hi\"\\\u0001",)"
                            R"("severity":"warning","message":"çı — eksik"})";
    EXPECT_EQ(text, R"({"issues":[)" + one + "," + one + "]}");
}

}  // namespace
}  // namespace mirrovane
