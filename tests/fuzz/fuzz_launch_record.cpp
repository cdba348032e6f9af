// A launch recorded in a list's text against the whole load, count and save:
// whenever either way takes the text both do, and they write the same bytes.
// Each input is tried as it is, and the writer's text of its list (of a list
// of two records when it does not read) with one byte changed where the
// input's hash says: such a text is a byte away from the writer's layout,
// where the two ways part. The ids
// tried are those of the records the whole load reads, the first id the text
// spells out, and one no record has.

#include <algorithm>
#include <functional>
#include <limits>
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

void check_both_ways(std::string_view text) {
    using fuzzing::check;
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
    // The fast path returns a result only for the writer's text of a list that reads.
    if (store::scan_written_clone_list(text, ids.front())) {
        check(loaded && json::write_document(*loaded, json::Layout::Stored) == text);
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
}

// The writer's text with the byte at a place the hash picks replaced by one
// of the bytes that matter to a list's layout, or dropped.
std::string changed_once(std::string written, std::size_t hash) {
    constexpr std::string_view bytes = " \n\t,:{}[]\"\\0159.eE+-aZ";
    const std::size_t at = hash % (written.size() + 1);
    const std::size_t pick = (hash / (written.size() + 1)) % (bytes.size() + 2);
    if (pick == bytes.size()) {
        if (at < written.size()) written.erase(at, 1);
    } else if (pick == bytes.size() + 1 || at == written.size()) {
        written.insert(at, 1, bytes[pick % bytes.size()]);
    } else {
        written[at] = bytes[pick];
    }
    return written;
}

// Two records that hold what the writer escapes and every optional both ways.
const std::vector<CloneInstance>& fallback_list() {
    static const std::vector<CloneInstance> clones = [] {
        CloneInstance bare;
        bare.id = parse_uuid("a1b2c3d4-0000-4000-8000-000000000001").value();
        bare.name = "Work";
        CloneInstance full = bare;
        full.id = parse_uuid("b1b2c3d4-0000-4000-8000-000000000002").value();
        full.name = "Quote \" back\\slash\nline\x01 \xc3\x9c";
        full.kind = CloneKind::WebApp;
        full.webUrl = "https://example.org/";
        full.customArguments = {"--flag", ""};
        full.environmentVariables = {{"KEY", "value"}};
        full.proxy.port = 65535;
        full.createdAt = Timestamp{1700000001, 123456789};
        full.lastLaunchedAt = Timestamp{1700000002, 120000000};
        full.launchCount = std::numeric_limits<std::uint64_t>::max();
        return std::vector<CloneInstance>{bare, full};
    }();
    return clones;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::input_text(data, size);
    check_both_ways(text);
    const auto loaded = json::read_document<std::vector<CloneInstance>>(text);
    const std::string written = json::write_document(loaded ? *loaded : fallback_list(), json::Layout::Stored);
    check_both_ways(changed_once(written, std::hash<std::string_view>{}(text)));
    return 0;
}
