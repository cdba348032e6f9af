#include "core/storage/clone_list_text.h"

#include <limits>
#include <vector>

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/clone_instance_json.h"

namespace mirrovane::store {

namespace {

// How the writer lays out the list around its records: each record on a
// line of its own indented by two spaces, the list's brackets alone on
// theirs, no line break after the last; an empty list is "[]".
constexpr std::string_view first_lead = "[\n  ";
constexpr std::string_view next_lead = ",\n  ";
constexpr std::string_view list_closing = "\n]";
constexpr std::string_view empty_list = "[]";

// The writer's text of a record inside the list (its own lines indented as
// an element's are), without the lead before it; `expected_size` is room
// made for it beforehand.
std::string written_record(const CloneInstance& clone, std::size_t expected_size) {
    json::Writer writer(json::Layout::Stored);
    writer.reserve(first_lead.size() + expected_size);
    writer.begin_array();
    clone_instance_to_json(clone, writer);
    std::string text = writer.take();
    text.erase(0, first_lead.size());
    return text;
}

Result<std::vector<CloneInstance>> read_list(std::string_view text) {
    auto clones = json::read_document<std::vector<CloneInstance>>(text);
    if (!clones) return unexpected(CoreError(std::move(clones).error()));
    return std::move(clones).value();
}

}  // namespace

Result<CloneListScan> scan_clone_list(std::string_view text, const Uuid& id, ListCheck check) {
    CloneListScan scan;
    bool as_written = check == ListCheck::Written;
    std::size_t written_to = 0;  // the text up to here is the writer's
    std::size_t count = 0;
    json::Reader reader(text);
    // The element loop of the list's codec, so the pass reads exactly what
    // read_document<std::vector<CloneInstance>> reads.
    auto read =
        json::read_array(reader, json::Codec<std::vector<CloneInstance>>::expected, [&]() -> Expected<void, JsonError> {
            bool first = true;
            for (;;) {
                TRY_ASSIGN(const bool more, reader.next_element(first));
                if (!more) return {};
                reader.peek_after_whitespace();
                const std::size_t begin = reader.offset();
                TRY_ASSIGN(CloneInstance clone, clone_instance_from_json(reader));
                const std::size_t end = reader.offset();
                if (as_written) {
                    const std::string_view lead = count == 0 ? first_lead : next_lead;
                    as_written = text.substr(written_to, begin - written_to) == lead &&
                                 text.substr(begin, end - begin) == written_record(clone, end - begin);
                    written_to = end;
                }
                ++count;
                if (scan.clone || clone.id != id) continue;
                scan.clone = std::move(clone);
                scan.record_begin = begin;
                scan.record_end = end;
            }
        });
    if (!read) return unexpected(CoreError(std::move(read).error()));
    if (auto finished = reader.finish(); !finished) return unexpected(CoreError(std::move(finished).error()));
    scan.as_written = as_written && text.substr(written_to) == (count == 0 ? empty_list : list_closing);
    return scan;
}

void count_launch(CloneInstance& clone, const Timestamp& now) {
    if (clone.launchCount < std::numeric_limits<std::uint64_t>::max()) ++clone.launchCount;
    clone.lastLaunchedAt = now;
}

std::string LaunchedList::joined() const {
    std::string text;
    text.reserve(before.size() + written.size() + after.size());
    text.append(before).append(written).append(after);
    return text;
}

Result<std::optional<LaunchedList>> launched_list(std::string_view text, const CloneListScan& scan,
                                                  const Timestamp& now) {
    if (!scan.clone) return std::nullopt;
    LaunchedList launched;
    if (scan.as_written) {
        CloneInstance clone = *scan.clone;
        count_launch(clone, now);
        launched.before = text.substr(0, scan.record_begin);
        launched.written = written_record(clone, scan.record_end - scan.record_begin);
        launched.after = text.substr(scan.record_end);
        return launched;
    }
    // Another layout: the whole list is written anew, as a save writes it.
    TRY_ASSIGN(std::vector<CloneInstance> clones, read_list(text));
    for (CloneInstance& clone : clones) {
        if (clone.id != scan.clone->id) continue;
        count_launch(clone, now);
        break;
    }
    launched.written = json::write_document(clones, json::Layout::Stored);
    return launched;
}

}  // namespace mirrovane::store
