// A launch recorded in clones.json's text: for a list in the program's own
// layout it must give the very bytes a whole load, change and save gives, and
// any other text must be left to that whole way.

#include "core/storage/clone_store_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/platform/file_lock.h"
#include "core/storage/clone_store.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"
#include "tests/storage/store_fixture.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using testing::fixed_id;
using testing::read_file;
using testing::sample_clone;
using testing::write_file;

constexpr std::uint64_t largest_count = std::numeric_limits<std::uint64_t>::max();

std::string stored(const std::vector<CloneInstance>& clones) {
    return json::write_document(clones, json::Layout::Stored);
}

// The whole way: the first record with the id counted, the list written.
std::string counted_whole(std::vector<CloneInstance> clones, const Uuid& id, const Timestamp& now) {
    for (CloneInstance& clone : clones) {
        if (clone.id != id) continue;
        if (clone.launchCount < largest_count) ++clone.launchCount;
        clone.lastLaunchedAt = now;
        break;
    }
    return stored(clones);
}

// Records that between them hold what the writer escapes, non-ASCII text,
// every optional both ways and counts and numbers at their limits.
std::vector<CloneInstance> varied_clones() {
    CloneInstance plain = sample_clone("Work", fixed_id("a1b2c3d4-0000-4000-8000-000000000001"));

    CloneInstance escaped = sample_clone("Quote \" back\\slash\nline\ttab\x01\x1f\x7f end",
                                         fixed_id("b1b2c3d4-0000-4000-8000-000000000002"));
    escaped.notes = "Ünïcødé 日本語 😀 \u2028 \b\f\r";
    escaped.webUrl = "https://example.org/?q=\"x\"&y=\\";
    escaped.customArguments = {"--flag=\"a b\"", "", "\\"};
    escaped.environmentVariables = {{"PATH", "/usr/bin:/bin"}, {"QUOTE", "\""}};
    escaped.iconStyle.customIconImagePath = "/pictures/ünï.png";
    escaped.iconStyle.labelPositionY = 1.0f;
    escaped.proxy.port = 65535;
    escaped.proxy.isEnabled = true;
    escaped.lastLaunchedAt = Timestamp{1700000001, 123456789};
    escaped.launchCount = largest_count - 1;

    CloneInstance full = sample_clone("Full", fixed_id("c1b2c3d4-0000-4000-8000-000000000003"));
    full.launchCount = largest_count;
    full.lastLaunchedAt = Timestamp{1700000002, 0};
    full.iconStyle.labelPositionY = 3.4028235e38f;
    full.kind = CloneKind::WebApp;

    CloneInstance tiny = sample_clone("", fixed_id("d1b2c3d4-0000-4000-8000-000000000004"));
    tiny.iconStyle.labelPositionY = 1e-7f;
    tiny.proxy.port = 0;
    return {plain, escaped, full, tiny};
}

// The streamed scan of `text` handed over at most `step` bytes a read, so
// that pieces end anywhere and a record may outgrow the buffer.
store::StreamedCloneScan streamed(std::string_view text, const Uuid& id, std::size_t step) {
    std::size_t at = 0;
    auto scan = store::scan_stored_clones_streamed(
        [&](std::span<char> into) -> Result<std::size_t> {
            const std::size_t size = std::min({step, into.size(), text.size() - at});
            std::copy_n(text.data() + at, size, into.data());
            at += size;
            return size;
        },
        id);
    EXPECT_TRUE(scan);
    return scan ? *scan : store::StreamedCloneScan{};
}

constexpr std::size_t read_steps[] = {1, 7, 1000, std::size_t{1} << 30};
// For texts of hundreds of kilobytes: reads of many sizes but none tiny.
constexpr std::size_t large_read_steps[] = {1000, 4096, 131071, std::size_t{1} << 30};

// The first look at `text` for the record, read at most `step` bytes at a time.
std::optional<store::StreamedCloneScan> glimpsed(std::string_view text, const Uuid& id, std::size_t step) {
    auto glimpse = store::glimpse_stored_clone(
        [&](std::span<char> into, std::uint64_t offset) -> Result<std::size_t> {
            if (offset >= text.size()) return 0;
            const std::size_t size = std::min({step, into.size(), text.size() - static_cast<std::size_t>(offset)});
            std::copy_n(text.data() + offset, size, into.data());
            return size;
        },
        text.size(), id);
    EXPECT_TRUE(glimpse);
    return glimpse ? *glimpse : std::nullopt;
}

// A streamed scan answers what the whole scan answers, for every read size.
void expect_streamed_like_whole(std::string_view text, const Uuid& id,
                                std::span<const std::size_t> steps = read_steps) {
    const store::StoredCloneScan whole = store::scan_stored_clones(text, id);
    for (const std::size_t step : steps) {
        SCOPED_TRACE("read step " + std::to_string(step));
        const store::StreamedCloneScan scan = streamed(text, id, step);
        EXPECT_EQ(scan.in_stored_layout, whole.in_stored_layout);
        ASSERT_EQ(scan.location.has_value(), whole.location.has_value());
        if (!whole.location) continue;
        EXPECT_EQ(scan.location->record_begin, whole.location->record_begin);
        EXPECT_EQ(scan.location->record_end, whole.location->record_end);
        EXPECT_EQ(scan.location->launch_fields_begin, whole.location->launch_fields_begin);
        EXPECT_EQ(scan.location->launch_fields_end, whole.location->launch_fields_end);
        EXPECT_EQ(scan.location->launch_count, whole.location->launch_count);
        EXPECT_EQ(scan.record,
                  text.substr(whole.location->record_begin, whole.location->record_end - whole.location->record_begin));
        EXPECT_EQ(scan.size, text.size());
    }
    // In the layout, the first look finds just what the scan finds.
    if (!whole.in_stored_layout) return;
    for (const std::size_t step : read_steps) {
        SCOPED_TRACE("first look, read step " + std::to_string(step));
        const std::optional<store::StreamedCloneScan> glimpse = glimpsed(text, id, step);
        ASSERT_EQ(glimpse.has_value(), whole.location.has_value());
        if (!glimpse) continue;
        EXPECT_EQ(glimpse->location, whole.location);
        EXPECT_EQ(glimpse->record,
                  text.substr(whole.location->record_begin, whole.location->record_end - whole.location->record_begin));
        EXPECT_EQ(glimpse->size, text.size());
    }
}

TEST(CloneStoreText, ALaunchInTheTextGivesTheBytesOfAWholeLoadAndSave) {
    const std::vector<CloneInstance> varied = varied_clones();
    const CloneInstance& duplicate_of_first = [&] {
        static CloneInstance copy = varied[0];
        copy.name = "Second with the first's id";
        copy.launchCount = 9;
        return copy;
    }();
    const std::vector<std::vector<CloneInstance>> lists{
        {varied[0]},
        {varied[1]},
        varied,
        {varied[3], varied[2], varied[1], varied[0]},
        {varied[0], duplicate_of_first},  // the first record with the id counts
    };
    const Timestamp now{1800000000, 5};
    for (const std::vector<CloneInstance>& clones : lists) {
        const std::string text = stored(clones);
        for (const CloneInstance& target : clones) {
            SCOPED_TRACE("clone '" + target.name + "' of " + std::to_string(clones.size()));
            const auto changed = store::record_launch_in_text(text, target.id, now);
            ASSERT_TRUE(changed);
            EXPECT_EQ(*changed, counted_whole(clones, target.id, now));
            const auto found = store::find_stored_clone(text, target.id);
            ASSERT_TRUE(found);
            const CloneInstance first = *std::find_if(
                clones.begin(), clones.end(), [&](const CloneInstance& clone) { return clone.id == target.id; });
            EXPECT_EQ(*found, first);
            expect_streamed_like_whole(text, target.id);
        }
        const store::StoredCloneScan unknown = store::scan_stored_clones(text, uuid_v4());
        EXPECT_TRUE(unknown.in_stored_layout);
        EXPECT_FALSE(unknown.location);
    }
    EXPECT_TRUE(store::scan_stored_clones("[]", uuid_v4()).in_stored_layout);
}

// Every way a readable list can differ from the writer's own text, each of
// which a whole save would rewrite: the text answers nothing here.
TEST(CloneStoreText, AListInAnyOtherLayoutIsLeftToTheWholeWay) {
    const std::vector<CloneInstance> clones = varied_clones();
    const std::string text = stored(clones);
    const Uuid target = clones[1].id;
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string changed = text;
        const std::size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) changed.replace(at, from.size(), to);
        return changed;
    };
    const std::string first_id = "\"id\": \"a1b2c3d4-0000-4000-8000-000000000001\"";
    struct Variant {
        std::string name;
        std::string text;
        bool reads = true;  // else the whole way answers the reading error
    };
    const std::vector<Variant> variants{
        {"compact", json::write_document(clones, json::Layout::Compact)},
        {"final line feed", text + "\n"},
        {"carriage returns", replaced("[\n  {\n", "[\r\n  {\r\n")},
        {"tab indent", replaced("\n    \"name\"", "\n\t\"name\"")},
        {"space before colon", replaced("\"name\": ", "\"name\" : ")},
        {"missing member", replaced(",\n    \"notes\": \"\"", "")},
        {"unknown member", replaced("\"notes\": \"\",", "\"notes\": \"\",\n    \"extra\": 1,")},
        {"members swapped", replaced("\"sourceAppName\": \"Sample\",\n    \"sourceAppPath\": \"/usr/bin/sample\"",
                                     "\"sourceAppPath\": \"/usr/bin/sample\",\n    \"sourceAppName\": \"Sample\"")},
        {"escaped slash", replaced("/usr/bin/sample", "\\/usr/bin/sample")},
        {"escaped letter", replaced("\"Work\"", "\"\\u0057ork\"")},
        {"upper-case escape", replaced("\\u001f", "\\u001F")},
        {"long escape of a short one", replaced("line\\ttab", "line\\u0009tab")},
        {"upper-case id", replaced(first_id, "\"id\": \"A1B2C3D4-0000-4000-8000-000000000001\"")},
        {"time with a shorter fraction", replaced("2023-11-14T22:13:20.123456700Z", "2023-11-14T22:13:20.1234567Z")},
        {"time with an offset", replaced("2023-11-14T22:13:22Z", "2023-11-14T23:13:22+01:00")},
        {"count as a fraction", replaced("\"launchCount\": 0", "\"launchCount\": 0.0"), false},
        {"count with a leading zero", replaced("\"launchCount\": 0", "\"launchCount\": 00"), false},
        {"count beyond 64 bits",
         replaced("\"launchCount\": 18446744073709551615", "\"launchCount\": 18446744073709551616"), false},
        {"whole float", replaced("\"labelPositionY\": 1.0", "\"labelPositionY\": 1")},
        {"long float", replaced("\"labelPositionY\": 0.8", "\"labelPositionY\": 0.80")},
        {"enum as an object", replaced("\"kind\": \"webApp\"", "\"kind\": {\"webApp\": null}")},
        {"null where a string stands", replaced("\"notes\": \"\"", "\"notes\": null"), false},
        {"number in a list of strings", replaced("\"--flag=\\\"a b\\\"\"", "7"), false},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        ASSERT_NE(variant.text, text);
        // Each variant reads as a list; the whole way would write it anew.
        const auto read = json::read_document<std::vector<CloneInstance>>(variant.text);
        ASSERT_EQ(static_cast<bool>(read), variant.reads);
        EXPECT_FALSE(store::scan_stored_clones(variant.text, target).in_stored_layout);
        EXPECT_FALSE(store::record_launch_in_text(variant.text, target, Timestamp{}));
        EXPECT_FALSE(store::find_stored_clone(variant.text, target));
        expect_streamed_like_whole(variant.text, target);
    }
    // The streamed scan also checks what a read of the whole text checks first.
    for (const std::string& other :
         {replaced("\"Work\"", "\"W\xffrk\""), text + "\n  },", std::string(), std::string("[]")}) {
        const bool empty_list = other == "[]";
        for (const std::size_t step : read_steps) EXPECT_EQ(streamed(other, target, step).in_stored_layout, empty_list);
    }
}

// A list a few hundred kilobytes long, of records about 1.5 KB each: its
// scan goes on in pieces past the first ones.
std::vector<CloneInstance> large_list() {
    std::vector<CloneInstance> clones;
    for (int index = 0; index < 400; ++index) {
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", index + 1, index + 1);
        CloneInstance clone = sample_clone("Clone " + std::to_string(index), fixed_id(id));
        clone.notes = std::string(700, 'n') + std::to_string(index);
        clone.customArguments = {"--index=" + std::to_string(index), "\"quoted\"", "back\\slash"};
        clones.push_back(std::move(clone));
    }
    return clones;
}

// The text of `clones` with `from` replaced by `to` in record `index` alone.
std::string replaced_in_record(const std::vector<CloneInstance>& clones, std::size_t index, std::string_view from,
                               std::string_view to) {
    std::string text = stored(clones);
    const std::size_t record = text.find("\"id\": \"" + uuid_to_string(clones[index].id) + "\"");
    const std::size_t at = text.find(from, record);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A large list is scanned in pieces while it is read, and answers what one
// pass over it answers: the first record with the id wherever it lies, and
// no layout for a fault in its first or last record or after its end.
TEST(CloneStoreText, ALargeListAnswersInPiecesWhatAWholeScanAnswers) {
    std::vector<CloneInstance> clones = large_list();
    const std::string text = stored(clones);
    ASSERT_GT(text.size(), std::size_t{512} * 1024);
    for (const std::size_t index : {std::size_t{0}, std::size_t{170}, std::size_t{399}}) {
        SCOPED_TRACE("record " + std::to_string(index));
        ASSERT_TRUE(store::scan_stored_clones(text, clones[index].id).location);
        expect_streamed_like_whole(text, clones[index].id, large_read_steps);
    }
    expect_streamed_like_whole(text, uuid_v4(), large_read_steps);

    std::vector<CloneInstance> twice = clones;
    twice[390].id = clones[300].id;  // the first record with the id counts
    expect_streamed_like_whole(stored(twice), clones[300].id, large_read_steps);

    const Uuid target = clones[200].id;
    const std::string record_end = "\n  },";
    const std::size_t late_end = text.rfind(record_end);
    // A short list that ends right after the record end of the clone sought.
    const std::string short_text = stored(varied_clones());
    const std::size_t short_end = short_text.find(record_end, short_text.find(uuid_to_string(varied_clones()[1].id)));
    const std::string short_cut = short_text.substr(0, short_end + record_end.size());
    EXPECT_FALSE(store::scan_stored_clones(short_cut, varied_clones()[1].id).in_stored_layout);
    expect_streamed_like_whole(short_cut, varied_clones()[1].id);
    struct Variant {
        const char* name;
        std::string text;
    };
    for (const Variant& variant : {
             Variant{"fault in the first record",
                     replaced_in_record(clones, 0, "\"launchCount\": 0", "\"launchCount\": 00")},
             Variant{"fault in the last record",
                     replaced_in_record(clones, 399, "\"launchCount\": 0", "\"launchCount\": 00")},
             Variant{"fault after the target",
                     replaced_in_record(clones, 260, "\"isFavorite\": false", "\"isFavorite\": 0")},
             Variant{"ends after a late record end", text.substr(0, late_end + record_end.size())},
             Variant{"ends inside the last record", text.substr(0, late_end + record_end.size() + 40)},
             Variant{"more after the list", text + "\n[]"},
         }) {
        SCOPED_TRACE(variant.name);
        EXPECT_FALSE(store::scan_stored_clones(variant.text, target).in_stored_layout);
        expect_streamed_like_whole(variant.text, target, large_read_steps);
    }
}

// A read that fails answers the failure, unless the bytes read before it
// already left the layout: then the answer is the layout's, as it is when
// the reads stop at the first fault.
TEST(CloneStoreText, AReadFailureCountsOnlyAfterTheBytesReadBeforeIt) {
    const std::vector<CloneInstance> clones = large_list();
    const std::string text = stored(clones);
    const Uuid target = clones[100].id;
    const auto scanned_failing_at = [&](std::string_view content, std::size_t failing_at) {
        std::size_t at = 0;
        return store::scan_stored_clones_streamed(
            [&](std::span<char> into) -> Result<std::size_t> {
                if (at >= failing_at) return unexpected(CoreError::io_text("the disk went away"));
                const std::size_t size = std::min({into.size(), content.size() - at, failing_at - at});
                std::copy_n(content.data() + at, size, into.data());
                at += size;
                return size;
            },
            target);
    };
    for (const std::size_t failing_at : {std::size_t{100}, text.size() / 2, text.size() - 10, text.size()}) {
        SCOPED_TRACE("failing at " + std::to_string(failing_at));
        const auto scan = scanned_failing_at(text, failing_at);
        ASSERT_FALSE(scan);
        EXPECT_EQ(core_error_message(scan.error()), "IO error: the disk went away");
    }
    // A fault in the layout well before the failing read.
    const std::string faulty = replaced_in_record(clones, 250, "\"launchCount\": 0", "\"launchCount\": 00");
    const std::size_t fault = faulty.find("\"launchCount\": 00");
    for (const std::size_t failing_at :
         {fault + std::size_t{200} * 1024, fault + std::size_t{300} * 1024, faulty.size() - 1}) {
        SCOPED_TRACE("faulty, failing at " + std::to_string(failing_at));
        ASSERT_LT(failing_at, faulty.size());
        const auto scan = scanned_failing_at(faulty, failing_at);
        ASSERT_TRUE(scan);
        EXPECT_FALSE(scan->in_stored_layout);
        EXPECT_FALSE(scan->location);
    }
}

// Strings whose escapes, multi-byte characters, invalid bytes or control
// characters fall right at the end of a list's first read, or near it: the
// streamed scan answers what the whole scan does.
TEST(CloneStoreText, AStringAnswersTheSameWhereverAReadEnds) {
    std::vector<CloneInstance> clones = large_list();
    clones.resize(120);
    const Uuid target = clones[110].id;
    const std::size_t carrier = 5;  // its notes hold the string
    const std::size_t padded = 1;   // its notes move the string along
    // A list's first read fills the first 16 KiB.
    const std::size_t first_read = std::size_t{16} * 1024;
    const std::string marker = "@@mark@@";
    struct Tricky {
        const char* name;
        std::string written;  // as it stands in the text, between the marker and the closing quote
    };
    const std::vector<Tricky> strings{
        {"escaped quote", "\\\""},
        {"escaped backslash", "\\\\"},
        {"backslash then quote", "\\\\\\\""},
        {"short escapes", "\\b\\f\\n\\r\\t"},
        {"long escape", "\\u001f"},
        {"two-byte character", "\xc3\xbc"},
        {"three-byte characters", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"four-byte character", "\xf0\x9f\x98\x80"},
        {"invalid byte", "\xff"},
        {"cut two-byte character", "\xc3"},
        {"overlong slash", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"raw control character", "\x01"},
        {"raw tab", "\t"},
        {"escaped slash", "\\/"},
        {"upper-case long escape", "\\u001F"},
        {"long escape of a short one", "\\u000a"},
        {"escape of a letter", "\\u0041"},
        {"unknown escape", "\\x"},
        {"lone backslash before the quote", "\\"},
    };
    for (const Tricky& tricky : strings) {
        for (int shift = -6; shift <= 2; ++shift) {
            SCOPED_TRACE(std::string(tricky.name) + ", shift " + std::to_string(shift));
            clones[carrier].notes = marker;
            clones[padded].notes = std::string(10, 'p');
            std::string text = stored(clones);
            const std::size_t at = text.find(marker);
            ASSERT_LT(at + 64, first_read);
            // The string's own bytes begin `shift` bytes from the end of the first read.
            const std::size_t wanted_at = first_read + static_cast<std::size_t>(shift);
            clones[padded].notes = std::string(10 + wanted_at - at - marker.size(), 'p');
            text = stored(clones);
            const std::size_t moved = text.find(marker);
            ASSERT_EQ(moved + marker.size(), wanted_at);
            text.insert(moved + marker.size(), tricky.written);
            expect_streamed_like_whole(text, target, large_read_steps);
        }
    }
}

// A time stays in the layout exactly when it is the writer's text of the time
// it reads as: the calendar's limits, leap seconds, the fraction's shortest
// length and every one-byte change of a few written times, in both members
// that hold a time.
TEST(CloneStoreText, ATimeIsInTheLayoutOnlyInTheWritersOwnText) {
    CloneInstance clone = sample_clone("Timed", fixed_id("a1b2c3d4-0000-4000-8000-000000000001"));
    clone.createdAt = Timestamp{1700000000, 0};
    clone.lastLaunchedAt = Timestamp{1700000000, 0};
    const std::string written_time = "\"2023-11-14T22:13:20Z\"";
    const std::string text = stored({clone});
    const auto is_writers_text = [](const std::string& time) {
        const auto read = parse_rfc3339(time);
        return read && format_rfc3339(*read) == time;
    };
    std::vector<std::string> times{"2024-02-29T00:00:00Z",
                                   "2023-02-29T00:00:00Z",
                                   "1900-02-29T00:00:00Z",
                                   "2000-02-29T00:00:00Z",
                                   "2023-04-31T00:00:00Z",
                                   "2023-12-31T23:59:59Z",
                                   "2023-13-01T00:00:00Z",
                                   "2023-00-10T00:00:00Z",
                                   "2023-01-00T00:00:00Z",
                                   "2023-01-01T24:00:00Z",
                                   "2023-01-01T00:60:00Z",
                                   "2023-06-30T23:59:60Z",
                                   "2023-06-30T10:20:60.5Z",
                                   "2023-01-01T00:00:61Z",
                                   "0000-01-01T00:00:00Z",
                                   "0000-02-29T00:00:00Z",
                                   "9999-12-31T23:59:59.999999999Z",
                                   "+10000-01-01T00:00:00Z",
                                   "-0001-12-31T00:00:00Z",
                                   "2023-01-01T00:00:00.000Z",
                                   "2023-01-01T00:00:00.100Z",
                                   "2023-01-01T00:00:00.120000Z",
                                   "2023-01-01T00:00:00.000100Z",
                                   "2023-01-01T00:00:00.123456000Z",
                                   "2023-01-01T00:00:00.000000001Z",
                                   "2023-01-01T00:00:00.1Z",
                                   "2023-01-01T00:00:00.1234Z",
                                   "2023-01-01t00:00:00Z",
                                   "2023-01-01T00:00:00z",
                                   "2023-01-01 00:00:00Z",
                                   "2023-01-01T00:00:00+00:00",
                                   "2023-1-01T00:00:00Z",
                                   "02023-01-01T00:00:00Z",
                                   "2023-01-01T00:00:00.12345678Z",
                                   "2023-01-01T00:00:00.1234567890Z",
                                   "2023-01-01T00:00:00.12Z"};
    for (const std::string base : {"2024-02-29T23:59:60.123Z", "1900-02-28T00:00:00Z", "2023-07-31T12:34:56.000001Z",
                                   "2023-11-30T09:08:07.123456789Z"}) {
        for (std::size_t at = 0; at < base.size(); ++at) {
            for (const char byte : std::string_view("0123469:-.TZ+ ")) {
                std::string changed = base;
                changed[at] = byte;
                times.push_back(changed);
            }
            times.push_back(base.substr(0, at) + base.substr(at + 1));
        }
    }
    for (const std::string& time : times) {
        SCOPED_TRACE(time);
        const bool expected = is_writers_text(time);
        for (const std::string_view member : {"\"createdAt\": ", "\"lastLaunchedAt\": "}) {
            std::string changed = text;
            const std::size_t at = changed.find(std::string(member) + written_time);
            ASSERT_NE(at, std::string::npos);
            changed.replace(at + member.size(), written_time.size(), "\"" + time + "\"");
            EXPECT_EQ(store::scan_stored_clones(changed, clone.id).in_stored_layout, expected) << member;
        }
    }
}

// Through the store: a list of the program's layout keeps every byte but the
// two launch members, another is written anew by the whole way, and a find by
// id answers the same either way.
TEST(CloneStoreText, TheStoreRecordsALaunchInTheTextOnlyForItsOwnLayout) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    const std::vector<CloneInstance> clones = varied_clones();
    const Uuid target = clones[2].id;
    ASSERT_TRUE(testing::store_clones(root, clones));
    const std::string before = read_file(file);

    ASSERT_TRUE(record_clone_launch(root, target));
    const std::string after = read_file(file);
    const std::vector<CloneInstance> counted = load_clones(root).value();
    EXPECT_EQ(counted[2].launchCount, largest_count);
    ASSERT_TRUE(counted[2].lastLaunchedAt);
    EXPECT_EQ(after, counted_whole(clones, target, *counted[2].lastLaunchedAt));
    EXPECT_EQ(find_clone(root, uuid_to_string(target))->lastLaunchedAt, counted[2].lastLaunchedAt);
    EXPECT_EQ(core_error_message(find_clone(root, "e0000000-0000-4000-8000-00000000000e").error()),
              "No clone matched 'e0000000-0000-4000-8000-00000000000e'");

    const std::string compact = json::write_document(clones, json::Layout::Compact);
    write_file(file, compact);
    EXPECT_EQ(find_clone(root, uuid_to_string(clones[1].id))->name, clones[1].name);
    ASSERT_TRUE(record_clone_launch(root, clones[1].id));
    const std::vector<CloneInstance> rewritten = load_clones(root).value();
    EXPECT_EQ(rewritten[1].launchCount, largest_count);
    EXPECT_EQ(read_file(file), stored(rewritten));
    EXPECT_NE(before, after);
}

// A shortcut's launch holds the free store from the find to the record, so
// the list it changes is the one it found the clone in; what it writes is
// what the separate steps write, and a launch that fails writes nothing. A
// clone whose data is wiped first starts with the store free.
TEST(CloneStoreText, ALaunchHoldsAFreeStoreFromItsFindToItsRecord) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    const auto store_is_held = [&] {
        auto lock = platform::lock_exclusive(root / "store.lock", std::chrono::milliseconds(0), 0600);
        return !lock && platform::is_lock_busy(lock.error());
    };
    struct Case {
        const char* name;
        json::Layout layout;
        bool by_name;
        bool erase_data;
        bool start_fails;
    };
    for (const Case& c : {Case{"stored, by id", json::Layout::Stored, false, false, false},
                          Case{"stored, by name", json::Layout::Stored, true, false, false},
                          Case{"compact, by id", json::Layout::Compact, false, false, false},
                          Case{"compact, by name", json::Layout::Compact, true, false, false},
                          Case{"data wiped first", json::Layout::Stored, false, true, false},
                          Case{"start fails", json::Layout::Stored, false, false, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<CloneInstance> clones = varied_clones();
        clones[1].eraseDataOnExit = c.erase_data;
        const Uuid target = clones[1].id;
        ASSERT_TRUE(testing::store_clones(root, clones));
        write_file(file, json::write_document(clones, c.layout));
        const std::string before = read_file(file);
        std::optional<bool> held;
        const auto launched = find_start_and_record(root, c.by_name ? clones[1].name : uuid_to_string(target),
                                                    [&](const CloneInstance& clone) -> Result<void> {
                                                        EXPECT_EQ(clone.id, target);
                                                        held = store_is_held();
                                                        if (c.start_fails)
                                                            return unexpected(CoreError::operation_failed("no start"));
                                                        return {};
                                                    });
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, !c.erase_data);
        EXPECT_FALSE(store_is_held());
        if (c.start_fails) {
            EXPECT_FALSE(launched);
            EXPECT_EQ(read_file(file), before);
            // The record prepared while the start ran is gone with it.
            EXPECT_FALSE(fs::exists(fs::symlink_status(root / "clones.json.tmp")));
            continue;
        }
        ASSERT_TRUE(launched);
        const std::vector<CloneInstance> counted = load_clones(root).value();
        ASSERT_TRUE(counted[1].lastLaunchedAt);
        EXPECT_EQ(read_file(file), counted_whole(clones, target, *counted[1].lastLaunchedAt));
    }
    EXPECT_EQ(find_start_and_record(root, "e0000000-0000-4000-8000-00000000000e",
                                    [](const CloneInstance&) -> Result<void> {
                                        ADD_FAILURE() << "nothing matched, nothing starts";
                                        return {};
                                    })
                  .error()
                  .kind,
              CoreErrorKind::CloneNotMatched);
}

// The first look checks the launched record alone, so it finds it in a list
// that another record, or the list's end, puts out of the layout: what was
// written for it must go, and the whole way write the list.
TEST(CloneStoreText, ALaunchOverAListOutOfTheLayoutElsewhereTakesTheWholeWay) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    // The first look is taken over lists of a megabyte or more.
    std::vector<CloneInstance> clones = varied_clones();
    while (clones.size() < 2400) clones.push_back(testing::sample_clone("Filler " + std::to_string(clones.size())));
    const Uuid target = clones[1].id;
    ASSERT_TRUE(testing::store_clones(root, clones));
    const std::string text = stored(clones);
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    std::string first_out = text;
    first_out.replace(first_out.find("\n    \"name\""), 5, "\n\t");
    std::string last_out = text;
    last_out.replace(last_out.rfind("\"launchCount\": "), 15, "\"launchCount\":  ");
    for (const std::string& variant : {text + "\n", first_out, last_out}) {
        ASSERT_TRUE(glimpsed(variant, target, 1000)) << "the first look finds the record";
        ASSERT_FALSE(store::scan_stored_clones(variant, target).in_stored_layout);
        write_file(file, variant);
        ASSERT_TRUE(find_start_and_record(root, uuid_to_string(target),
                                          [](const CloneInstance&) -> Result<void> { return {}; }));
        const std::vector<CloneInstance> counted = load_clones(root).value();
        ASSERT_TRUE(counted[1].lastLaunchedAt);
        EXPECT_EQ(read_file(file), counted_whole(clones, target, *counted[1].lastLaunchedAt));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / "clones.json.tmp")));
    }
}

// A one-shot launch keeps the text its find read, for the record of the
// launch; a list another process saved in between is the one changed.
TEST(CloneStoreText, AOneShotLaunchRecordsInTheListAsItIsUnderTheLock) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    keep_last_clone_list(false);
    std::vector<CloneInstance> clones = varied_clones();
    const Uuid target = clones[1].id;
    for (const bool changed_meanwhile : {false, true}) {
        SCOPED_TRACE(changed_meanwhile ? "saved in between" : "unchanged");
        ASSERT_TRUE(testing::store_clones(root, clones));
        ASSERT_TRUE(find_clone(root, uuid_to_string(target)));
        if (changed_meanwhile) {
            clones.push_back(sample_clone("Added meanwhile"));
            ASSERT_TRUE(testing::store_clones(root, clones));
        }
        ASSERT_TRUE(record_clone_launch(root, target));
        const std::vector<CloneInstance> counted = load_clones(root).value();
        ASSERT_EQ(counted.size(), clones.size());
        ASSERT_TRUE(counted[1].lastLaunchedAt);
        EXPECT_EQ(read_file(file), counted_whole(clones, target, *counted[1].lastLaunchedAt));
        clones = counted;
    }
    keep_last_clone_list(true);
}

}  // namespace
}  // namespace mirrovane
