#include "core/storage/clone_list_text.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/json/codecs.h"
#include "core/json/plain_runs.h"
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

// scan_written_clone_list's check, with the field table of
// clone_instance_json.h.
class WrittenListCheck {
public:
    WrittenListCheck() : fields_(clone_instance_field_table()), accepted_(fields_.size()) {
        // Each member's lead (the ',' after the member before, the line
        // break, the indent, the key and ": ") and the record's closing, as
        // the writer writes them.
        json::Writer writer(json::Layout::Stored);
        writer.begin_array();
        writer.begin_object();
        for (std::size_t index = 0; index < fields_.size(); ++index) {
            const std::size_t before = writer.text().size();
            writer.key(fields_[index].key);
            leads_.emplace_back(writer.text().substr(before));
            writer.null();
            if (fields_[index].key == "id") id_field_ = index;
        }
        const std::size_t before = writer.text().size();
        writer.end_object();
        record_closing_ = writer.text().substr(before);
    }

    // The scan of `text` when it is the writer's text of a list the full
    // load takes; nothing when it may be anything else.
    std::optional<CloneListScan> scan(std::string_view text, const Uuid& id) {
        CloneListScan scan;
        scan.as_written = true;
        if (text == empty_list) return scan;
        const std::string wanted = "\"" + uuid_to_string(id) + "\"";
        std::size_t at = 0;
        for (std::string_view lead = first_lead;; lead = next_lead) {
            if (!take(text, at, lead) || !take(text, at, "{")) return std::nullopt;
            const std::size_t begin = at - 1;
            bool wanted_here = false;
            for (std::size_t index = 0; index < fields_.size(); ++index) {
                if (!take(text, at, leads_[index])) return std::nullopt;
                const std::size_t value_begin = at;
                if (!value(text, at, index)) return std::nullopt;
                if (index == id_field_) wanted_here = text.substr(value_begin, at - value_begin) == wanted;
            }
            if (!take(text, at, record_closing_)) return std::nullopt;
            if (wanted_here && !scan.clone) {
                json::Reader reader(text.substr(begin, at - begin));
                auto clone = clone_instance_from_json(reader);
                if (!clone) return std::nullopt;
                scan.clone = std::move(clone).value();
                scan.record_begin = begin;
                scan.record_end = at;
            }
            if (text.substr(at) == list_closing) return scan;
        }
    }

private:
    static bool take(std::string_view text, std::size_t& at, std::string_view expected) {
        if (text.substr(at, expected.size()) != expected) return false;
        at += expected.size();
        return true;
    }

    // The end of the string at `at` when it holds only ASCII bytes the
    // writer writes as they are: any string reads, and such a one is written
    // as it stands. Nothing for any other string.
    static std::optional<std::size_t> plain_string_end(std::string_view text, std::size_t at) {
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        std::uint64_t seen = 0;
        std::size_t index = json::skip_plain_words(text, at + 1, seen);
        for (; index < text.size(); ++index) {
            const auto byte = static_cast<unsigned char>(text[index]);
            if (byte == '"' || byte == '\\' || byte < 0x20) break;
            seen |= byte;
        }
        if (index >= text.size() || text[index] != '"' || (seen & json::high_bits) != 0) return std::nullopt;
        return index + 1;
    }

    // Takes the value of field `index` at `at` when its codec reads it and
    // writes it back to the same text. The records of a list mostly repeat
    // their values, so a value the same as the field's last one taken is
    // taken at once.
    bool value(std::string_view text, std::size_t& at, std::size_t index) {
        const json::Field<CloneInstance>& field = fields_[index];
        if (field.plain_string) {
            if (const auto end = plain_string_end(text, at)) {
                at = *end;
                return true;
            }
        }
        // A whole value followed by the ',' or line break that ends a
        // member is that value and no longer one.
        const std::string& last = accepted_[index];
        if (!last.empty() && text.substr(at, last.size()) == last && at + last.size() < text.size() &&
            (text[at + last.size()] == ',' || text[at + last.size()] == '\n')) {
            at += last.size();
            return true;
        }
        json::Reader skipped(text.substr(at));
        if (!skipped.skip_value()) return false;
        const std::string_view value = text.substr(at, skipped.offset());
        json::Reader reader(value);
        if (!field.read_text(reader, scratch_) || !reader.finish()) return false;
        json::Writer writer(json::Layout::Stored);
        writer.begin_array();
        writer.begin_object();
        writer.key(field.key);
        const std::size_t written_begin = writer.text().size();
        field.write(writer, scratch_);
        if (std::string_view(writer.text()).substr(written_begin) != value) return false;
        accepted_[index].assign(value);
        at += value.size();
        return true;
    }

    std::span<const json::Field<CloneInstance>> fields_;
    std::vector<std::string> leads_;
    std::string record_closing_;
    std::size_t id_field_ = 0;
    std::vector<std::string> accepted_;  // the last value taken of each field; a value is never empty
    CloneInstance scratch_;
};

Result<std::vector<CloneInstance>> read_list(std::string_view text) {
    auto clones = json::read_document<std::vector<CloneInstance>>(text);
    if (!clones) return unexpected(CoreError(std::move(clones).error()));
    return std::move(clones).value();
}

}  // namespace

std::optional<CloneListScan> scan_written_clone_list(std::string_view text, const Uuid& id) {
    return WrittenListCheck().scan(text, id);
}

Result<CloneListScan> scan_clone_list(std::string_view text, const Uuid& id, ListCheck check) {
    // Most lists are as the program wrote them: checked member by member.
    if (std::optional<CloneListScan> written = scan_written_clone_list(text, id)) return std::move(*written);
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
