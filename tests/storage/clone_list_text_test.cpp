// A launch recorded in clones.json's text: whatever the list's layout it must
// give the very bytes a whole load, count and save gives, and refuse exactly
// the lists that whole load refuses.

#include "core/storage/clone_list_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/json/codecs.h"
#include "core/models/clone_instance_json.h"
#include "core/platform/file_lock.h"
#include "core/storage/clone_store.h"
#include "core/storage/launch_record.h"
#include "core/storage/store_change.h"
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

// The slow path: the first record with the id counted, the list written.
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

// The launch's path over `text`: the pass, then the list it writes (nothing
// when no record has the id); the error when the pass refuses the text.
Result<std::optional<std::string>> launched(std::string_view text, const Uuid& id, const Timestamp& now) {
    TRY_ASSIGN(const store::CloneListScan scan, store::scan_clone_list(text, id, store::ListCheck::Written));
    TRY_ASSIGN(const std::optional<store::LaunchedList> list, store::launched_list(text, scan, now));
    if (!list) return std::optional<std::string>();
    return std::optional<std::string>(list->joined());
}

// The launch's path returns what the slow path returns: the same error for a
// list the whole load refuses, else the same bytes, or none when no record
// has the id.
void expect_launched_like_whole(std::string_view text, const Uuid& id) {
    const Timestamp now{1800000000, 5};
    const auto loaded = json::read_document<std::vector<CloneInstance>>(text);
    // The fast path returns a result only for the writer's text of a list the
    // whole load reads, and finds the first record with the id.
    if (const auto quick = store::scan_written_clone_list(text, id)) {
        ASSERT_TRUE(loaded);
        EXPECT_EQ(json::write_document(*loaded, json::Layout::Stored), text);
        const auto first =
            std::find_if(loaded->begin(), loaded->end(), [&](const CloneInstance& clone) { return clone.id == id; });
        EXPECT_EQ(quick->clone.has_value(), first != loaded->end());
        if (quick->clone && first != loaded->end()) {
            EXPECT_EQ(*quick->clone, *first);
        }
    }
    const auto ours = launched(text, id, now);
    if (!loaded) {
        ASSERT_FALSE(ours);
        EXPECT_EQ(core_error_message(ours.error()), core_error_message(CoreError(loaded.error())));
        return;
    }
    ASSERT_TRUE(ours) << core_error_message(ours.error());
    const bool stored_id =
        std::any_of(loaded->begin(), loaded->end(), [&](const CloneInstance& c) { return c.id == id; });
    ASSERT_EQ(ours->has_value(), stored_id);
    if (stored_id) {
        EXPECT_EQ(**ours, counted_whole(*loaded, id, now));
    }
}

bool as_written(std::string_view text, const Uuid& id) {
    const auto scan = store::scan_clone_list(text, id, store::ListCheck::Written);
    return scan && scan->as_written;
}

TEST(CloneListText, ALaunchInTheTextGivesTheBytesOfAWholeLoadAndSave) {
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
    for (const std::vector<CloneInstance>& clones : lists) {
        const std::string text = stored(clones);
        for (const CloneInstance& target : clones) {
            SCOPED_TRACE("clone '" + target.name + "' of " + std::to_string(clones.size()));
            const auto scan = store::scan_clone_list(text, target.id, store::ListCheck::Written);
            ASSERT_TRUE(scan);
            EXPECT_TRUE(scan->as_written);
            EXPECT_TRUE(store::scan_written_clone_list(text, target.id)) << "a written list is checked the quick way";
            const CloneInstance first = *std::find_if(
                clones.begin(), clones.end(), [&](const CloneInstance& clone) { return clone.id == target.id; });
            ASSERT_TRUE(scan->clone);
            EXPECT_EQ(*scan->clone, first);
            EXPECT_EQ(text.substr(scan->record_begin, scan->record_end - scan->record_begin).substr(0, 1), "{");
            expect_launched_like_whole(text, target.id);
        }
        const auto unknown = store::scan_clone_list(text, uuid_v4(), store::ListCheck::Written);
        ASSERT_TRUE(unknown);
        EXPECT_TRUE(unknown->as_written);
        EXPECT_FALSE(unknown->clone);
    }
    EXPECT_TRUE(as_written("[]", uuid_v4()));
    // A long list: its first, a middle and its last record.
    std::vector<CloneInstance> many;
    for (int index = 0; index < 400; ++index) {
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", index + 1, index + 1);
        CloneInstance clone = sample_clone("Clone " + std::to_string(index), fixed_id(id));
        clone.notes = std::string(700, 'n') + std::to_string(index);
        many.push_back(std::move(clone));
    }
    const std::string long_text = stored(many);
    for (const std::size_t index : {std::size_t{0}, std::size_t{170}, std::size_t{399}}) {
        SCOPED_TRACE("record " + std::to_string(index) + " of 400");
        EXPECT_TRUE(as_written(long_text, many[index].id));
        EXPECT_TRUE(store::scan_written_clone_list(long_text, many[index].id));
        expect_launched_like_whole(long_text, many[index].id);
    }
}

// Every way a list can differ from the writer's own text: one the whole load
// reads is written anew as a save writes it; one it refuses is refused with
// its error, also when only another record's value is out of its range.
TEST(CloneListText, AListInAnyOtherLayoutIsWrittenAsTheWholeWayWritesIt) {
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
    const std::size_t last_record = text.rfind("\n  {");
    struct Variant {
        std::string name;
        std::string text;
        bool reads = true;  // else the slow path returns the reading error
    };
    std::vector<Variant> variants{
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
        {"whole float", replaced("\"labelPositionY\": 1.0", "\"labelPositionY\": 1")},
        {"long float", replaced("\"labelPositionY\": 0.8", "\"labelPositionY\": 0.80")},
        {"enum as an object", replaced("\"kind\": \"webApp\"", "\"kind\": {\"webApp\": null}")},
        {"count as a fraction", replaced("\"launchCount\": 0", "\"launchCount\": 0.0"), false},
        {"count with a leading zero", replaced("\"launchCount\": 0", "\"launchCount\": 00"), false},
        {"count beyond 64 bits",
         replaced("\"launchCount\": 18446744073709551615", "\"launchCount\": 18446744073709551616"), false},
        {"null where a string stands", replaced("\"notes\": \"\"", "\"notes\": null"), false},
        {"number in a list of strings", replaced("\"--flag=\\\"a b\\\"\"", "7"), false},
        // Values the writer's layout holds but no record may: only the
        // reader of the record's own fields tells them.
        {"port out of range in another record", replaced("\"port\": 65535", "\"port\": 65536"), false},
        {"unknown kind in another record", replaced("\"kind\": \"webApp\"", "\"kind\": \"spaceship\""), false},
        {"float out of range in another record",
         replaced("\"labelPositionY\": 3.4028235e38", "\"labelPositionY\": 3.4028236e39"), false},
        {"ends inside the last record", text.substr(0, last_record + 40), false},
        {"ends after a record", text.substr(0, last_record), false},
        {"more after the list", text + "\n[]", false},
        {"empty", "", false},
    };
    // Strings the writer writes one way among the many a reader takes.
    const std::vector<std::pair<const char*, std::string>> strings{
        {"escaped quote", "\\\""},
        {"escaped backslash", "\\\\"},
        {"short escapes", "\\b\\f\\n\\r\\t"},
        {"two-byte character", "\xc3\xbc"},
        {"four-byte character", "\xf0\x9f\x98\x80"},
        {"escaped slash", "\\/"},
        {"upper-case long escape", "\\u001F"},
        {"long escape of a short one", "\\u000a"},
        {"escape of a letter", "\\u0041"},
        {"escaped surrogate pair", "\\ud83d\\ude00"},
        {"raw control character", "\x01"},
        {"unknown escape", "\\x"},
        {"lone backslash before the quote", "\\"},
    };
    for (const auto& [name, written] : strings) {
        const std::string in_notes = replaced("\"notes\": \"\"", "\"notes\": \"" + written + "\"");
        variants.push_back({std::string("notes: ") + name, in_notes,
                            json::read_document<std::vector<CloneInstance>>(in_notes).has_value()});
    }
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        ASSERT_NE(variant.text, text);
        const auto read = json::read_document<std::vector<CloneInstance>>(variant.text);
        ASSERT_EQ(static_cast<bool>(read), variant.reads);
        if (read && json::write_document(*read, json::Layout::Stored) == variant.text) {
            EXPECT_TRUE(as_written(variant.text, target));  // a string the writer writes this way
        } else {
            EXPECT_FALSE(as_written(variant.text, target));
        }
        expect_launched_like_whole(variant.text, target);
    }
}

// A time stays in the layout exactly when it is the writer's text of the time
// it reads as: the calendar's limits, leap seconds, the fraction's shortest
// length and every one-byte change of a few written times, in both members
// that hold a time.
TEST(CloneListText, ATimeIsInTheLayoutOnlyInTheWritersOwnText) {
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
            EXPECT_EQ(as_written(changed, clone.id), expected) << member;
            expect_launched_like_whole(changed, clone.id);
        }
    }
}

// Through the store: a list of the program's layout keeps every byte but the
// two launch members, another is written anew by the slow path, and a find by
// id returns the same either way.
TEST(CloneListText, TheStoreRecordsALaunchInTheTextOnlyForItsOwnLayout) {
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

// A shortcut's launch finds the clone in the list as it read it and starts
// it with the store free, so that another writer is not held up meanwhile;
// only the record takes the lock, and it changes the list as it then
// stands: what it writes is what the separate steps write, a clone another
// writer added while the launch started stays, and a launch that fails
// writes nothing.
TEST(CloneListText, ALaunchStartsWithTheStoreFreeAndRecordsInTheListAsItThenStands) {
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
        bool added_meanwhile;
        bool start_fails;
    };
    for (const Case& c : {Case{"stored, by id", json::Layout::Stored, false, false, false},
                          Case{"stored, by name", json::Layout::Stored, true, false, false},
                          Case{"compact, by id", json::Layout::Compact, false, false, false},
                          Case{"compact, by name", json::Layout::Compact, true, false, false},
                          Case{"stored, added meanwhile", json::Layout::Stored, false, true, false},
                          Case{"by name, added meanwhile", json::Layout::Stored, true, true, false},
                          Case{"start fails", json::Layout::Stored, false, false, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<CloneInstance> clones = varied_clones();
        const Uuid target = clones[1].id;
        ASSERT_TRUE(testing::store_clones(root, clones));
        write_file(file, json::write_document(clones, c.layout));
        const std::string before = read_file(file);
        std::optional<bool> held;
        const auto launched = find_start_and_record(
            root, c.by_name ? clones[1].name : uuid_to_string(target), [&](const CloneInstance& clone) -> Result<void> {
                EXPECT_EQ(clone.id, target);
                held = store_is_held();
                // Until the clone has started, the list is as it was.
                EXPECT_EQ(read_file(file), before);
                if (c.added_meanwhile) {
                    clones.push_back(sample_clone("Added meanwhile"));
                    const auto appended = store_append_clone(root, clones.back(), std::chrono::milliseconds(0));
                    EXPECT_TRUE(appended) << core_error_message(appended.error());
                }
                if (c.start_fails) return unexpected(CoreError::operation_failed("no start"));
                return {};
            });
        ASSERT_TRUE(held);
        EXPECT_FALSE(*held);
        EXPECT_FALSE(store_is_held());
        if (c.start_fails) {
            EXPECT_FALSE(launched);
            EXPECT_EQ(read_file(file), before);
            EXPECT_FALSE(fs::exists(fs::symlink_status(root / "clones.json.tmp")));
            continue;
        }
        ASSERT_TRUE(launched);
        const std::vector<CloneInstance> counted = load_clones(root).value();
        ASSERT_EQ(counted.size(), clones.size());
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

// A list that one record, or the list's end, puts out of the writer's
// layout is written whole, as a save writes it.
TEST(CloneListText, ALaunchOverAListOutOfTheLayoutElsewhereTakesTheWholeWay) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    const std::vector<CloneInstance> clones = varied_clones();
    const Uuid target = clones[1].id;
    ASSERT_TRUE(testing::store_clones(root, clones));
    const std::string text = stored(clones);
    std::string first_out = text;
    first_out.replace(first_out.find("\n    \"name\""), 5, "\n\t");
    std::string last_out = text;
    last_out.replace(last_out.rfind("\"launchCount\": "), 15, "\"launchCount\":  ");
    for (const std::string& variant : {text + "\n", first_out, last_out}) {
        ASSERT_FALSE(as_written(variant, target));
        write_file(file, variant);
        ASSERT_TRUE(find_start_and_record(root, uuid_to_string(target),
                                          [](const CloneInstance&) -> Result<void> { return {}; }));
        const std::vector<CloneInstance> counted = load_clones(root).value();
        ASSERT_TRUE(counted[1].lastLaunchedAt);
        EXPECT_EQ(read_file(file), counted_whole(clones, target, *counted[1].lastLaunchedAt));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / "clones.json.tmp")));
    }
}

// A list every other command refuses (a value no record may hold, in another
// record than the launched one) starts nothing, and stays as it is: the
// launch fails with the error those commands return.
TEST(CloneListText, ALaunchOverAListTheFullLoadRefusesStartsNothing) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    std::vector<CloneInstance> clones = varied_clones();
    const Uuid target = clones[1].id;
    ASSERT_TRUE(testing::store_clones(root, clones));
    const std::string text = stored(clones);
    struct Fault {
        const char* name;
        std::string_view from;
        std::string_view to;
    };
    for (const Fault& fault : {Fault{"port out of range", "\"port\": 0", "\"port\": 70000"},
                               Fault{"unknown kind", "\"kind\": \"webApp\"", "\"kind\": \"spaceship\""}}) {
        SCOPED_TRACE(fault.name);
        std::string broken = text;
        const std::size_t at = broken.find(fault.from, broken.find("\"id\": \"" + uuid_to_string(target) + "\"") + 1);
        ASSERT_NE(at, std::string::npos);
        broken.replace(at, fault.from.size(), fault.to);
        write_file(file, broken);
        const auto loaded = load_clones(root);
        ASSERT_FALSE(loaded);
        for (const bool by_name : {false, true}) {
            const auto launched = find_start_and_record(root, by_name ? clones[1].name : uuid_to_string(target),
                                                        [](const CloneInstance&) -> Result<void> {
                                                            ADD_FAILURE() << "a refused list starts nothing";
                                                            return {};
                                                        });
            ASSERT_FALSE(launched);
            EXPECT_EQ(core_error_message(launched.error()), core_error_message(loaded.error()));
            EXPECT_EQ(read_file(file), broken);
        }
        EXPECT_FALSE(record_clone_launch(root, target));
        EXPECT_EQ(read_file(file), broken);
    }
}

// A one-shot find, then the launch's record: a list another process saved in
// between is the one changed.
TEST(CloneListText, AOneShotLaunchRecordsInTheListAsItIsUnderTheLock) {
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

// Another program rewrites clones.json in place, again and again, while
// launches read and record it (as `cp backup.json clones.json` does: the
// same file cut short and written anew), with a pause of a random part of a
// launch's time between two rewrites. No launch faults, and whenever the
// other program is between two rewrites the list parses and holds every
// clone.
TEST(CloneListText, ALaunchSurvivesAListRewrittenInPlaceAndSavesOnlyWholeLists) {
    testing::TempHome home;
    const fs::path root = home.data_root();
    const fs::path file = root / "clones.json";
    std::vector<CloneInstance> clones;
    std::set<Uuid> ids;
    for (int index = 0; index < 200; ++index) {
        CloneInstance clone = sample_clone("Clone " + std::to_string(index));
        clone.notes = std::string(1000, 'n');
        ids.insert(clone.id);
        clones.push_back(std::move(clone));
    }
    ASSERT_TRUE(testing::store_clones(root, clones));
    const std::string backup = read_file(file);
    const auto launch = [&](const CloneInstance& clone) {
        return find_start_and_record(root, uuid_to_string(clone.id),
                                     [](const CloneInstance&) -> Result<void> { return {}; });
    };
    const auto timed_from = std::chrono::steady_clock::now();
    ASSERT_TRUE(launch(clones[0]));
    const auto launch_time = std::chrono::steady_clock::now() - timed_from;

    // The rewriter stops between two rewrites whenever the test looks.
    std::mutex mutex;
    std::condition_variable changed;
    bool looking = false;
    bool writing = false;
    bool done = false;
    std::thread rewriter([&] {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<std::int64_t> pause_in(0, launch_time.count());
        for (;;) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !looking || done; });
                if (done) return;
                writing = true;
            }
            if (std::FILE* const out = std::fopen(file.c_str(), "w")) {
                for (std::size_t at = 0; at < backup.size(); at += 4096) {
                    std::fwrite(backup.data() + at, 1, std::min<std::size_t>(4096, backup.size() - at), out);
                    std::fflush(out);
                }
                std::fclose(out);
            }
            {
                const std::lock_guard lock(mutex);
                writing = false;
                changed.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::steady_clock::duration(pause_in(random)));
        }
    });
    const auto holds_every_clone = [&] {
        {
            std::unique_lock lock(mutex);
            looking = true;
            changed.wait(lock, [&] { return !writing; });
        }
        const auto loaded = load_clones(root);
        {
            const std::lock_guard lock(mutex);
            looking = false;
            changed.notify_all();
        }
        if (!loaded) return ::testing::AssertionFailure() << core_error_message(loaded.error());
        std::set<Uuid> found;
        for (const CloneInstance& clone : *loaded) found.insert(clone.id);
        if (found != ids) return ::testing::AssertionFailure() << loaded->size() << " clones listed";
        return ::testing::AssertionSuccess();
    };
    int launched = 0;
    for (int round = 0; round < 60; ++round) {
        if (launch(clones[static_cast<std::size_t>(round * 7) % clones.size()])) ++launched;
        const auto whole = holds_every_clone();
        EXPECT_TRUE(whole) << "after round " << round;
        if (!whole) break;
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    rewriter.join();
    EXPECT_GT(launched, 0) << "no launch read a whole list";
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "clones.json.tmp")));
}

}  // namespace
}  // namespace mirrovane
