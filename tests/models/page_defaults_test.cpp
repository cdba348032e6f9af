// The page fills the records nested in a create request (and its test
// records) from frontend/src/api/recordDefaults.json instead of spelling the
// defaults out itself; the e2e harness reads the same file. It must hold
// exactly what the backend writes for each default record, every member
// present: a member left out would be filled in by the reader unseen.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/json/codecs.h"
#include "core/json/value.h"
#include "core/models/sub_records_json.h"

namespace mirrovane {
namespace {

json::Value page_defaults() {
    std::ifstream file(MIRROVANE_SOURCE_DIR "/frontend/src/api/recordDefaults.json");
    std::stringstream text;
    text << file.rdbuf();
    auto parsed = json::parse_value(text.str());
    EXPECT_TRUE(parsed) << (parsed ? "" : json_error_description(parsed.error()));
    return parsed ? *parsed : json::Value();
}

template <class T>
json::Value written_default() {
    return json::parse_value(json::write_document(T{}, json::Layout::Compact)).value();
}

TEST(PageDefaults, AreTheBackendsDefaultRecordsMemberForMember) {
    const json::Value page = page_defaults();
    ASSERT_TRUE(page.is_object());
    const json::Object expected{
        {"iconStyle", written_default<IconStyleConfig>()},
        {"symlinkShare", written_default<SymlinkShareOptions>()},
        {"proxy", written_default<CloneProxyConfig>()},
    };
    for (const auto& [key, value] : expected) {
        const json::Value* found = page.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key << ": the page has " << json::write_document(*found, json::Layout::Compact)
                                 << ", the backend " << json::write_document(value, json::Layout::Compact);
    }
    EXPECT_EQ(page.as_object().size(), expected.size());
}

}  // namespace
}  // namespace mirrovane
