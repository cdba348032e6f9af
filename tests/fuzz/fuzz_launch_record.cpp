// A launch recorded in a list's text against the whole load, count and save:
// whenever either way takes the text both do, and they write the same bytes.
// The ids tried are those of the records the whole load reads, the first id
// the text spells out, and one no record has.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/storage/clone_list_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace mirrovane;

std::optional<std::string> whole_way(const std::vector<CloneInstance>& loaded, const Uuid& id, const Timestamp& now) {
    std::vector<CloneInstance> clones = loaded;
    const auto found = std::find_if(clones.begin(), clones.end(), [&](const CloneInstance& c) { return c.id == id; });
    if (found == clones.end()) return std::nullopt;
    store::count_launch(*found, now);
    return json::write_document(clones, json::Layout::Stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzing::check;
    const std::string_view text = fuzzing::input_text(data, size);
    const Timestamp now{1800000000, 5};

    const auto loaded = json::read_document<std::vector<CloneInstance>>(text);
    std::vector<Uuid> ids{Uuid{}};
    if (loaded) {
        for (const CloneInstance& clone : *loaded) ids.push_back(clone.id);
    }
    constexpr std::string_view id_key = "\"id\": \"";
    if (const std::size_t at = text.find(id_key); at != std::string_view::npos) {
        if (auto spelled = parse_uuid(text.substr(at + id_key.size(), 36))) ids.push_back(*spelled);
    }
    for (const Uuid& id : ids) {
        const auto scan = store::scan_clone_list(text, id, store::ListCheck::Written);
        check(scan.has_value() == loaded.has_value());
        if (!scan) continue;
        const auto launched = store::launched_list(text, *scan, now);
        check(launched.has_value());
        const std::optional<std::string> expected = whole_way(*loaded, id, now);
        check(launched->has_value() == expected.has_value());
        if (expected) check((*launched)->joined() == *expected);
        // A find reads the same record.
        const auto found = store::scan_clone_list(text, id, store::ListCheck::ReadOnly);
        check(found && found->clone == scan->clone);
    }
    return 0;
}
