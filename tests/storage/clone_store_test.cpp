/*
 * Runs the clone, group and settings store against real files under a data root, then compares
 * loaded values, error texts, raw bytes and file modes. Tests fill the root either through the
 * store_clones, store_groups and store_settings helpers or by writing the files by hand, which is
 * how broken and foreign texts get in. Every test has a fixture of its own, so no file passes from
 * one test to the next. Loading, finding and launching all read the same clones.json, and the
 * tests hold them to one rule: a list that is missing is empty, a list that cannot be read is an
 * error.
 */
#include "core/storage/clone_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "core/storage/launch_record.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"
#include "tests/storage/store_fixture.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using testing::fixed_id;
using ::testing::HasSubstr;
using testing::mode_of;
using testing::read_file;
using testing::sample_clone;
using testing::sample_group;
using ::testing::StartsWith;
using testing::write_file;

class CloneStore : public ::testing::Test {
protected:
    testing::TempHome home;
    // Initialised from home, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    fs::path root = home.data_root();
};

TEST_F(CloneStore, NothingStoredReadsAsEmptyAndCreatesNothing) {
    EXPECT_TRUE(load_clones(root).value().empty());
    EXPECT_TRUE(load_groups(root).value().empty());
    EXPECT_EQ(load_settings(root).value(), default_clone_settings());
    // A load must leave no trace, not even the folder it looked in.
    EXPECT_FALSE(fs::exists(root));
}

// Only "not there" reads as an empty store. Everything else that stops the
// read is an error, so that the next save cannot write an empty list over
// clones that are still on the disk.
TEST_F(CloneStore, LoadTellsAMissingFileFromAnUnreadableOrMalformedOne) {
    // One state of clones.json and what a load makes of it. The arrange step gets the path of the
    // list in a data root that already exists and is empty.
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> arrange;
        // Empty: loads as the empty list.
        std::string error;
    };
    // The inner lambda keeps its own copy of the text, because the parameter of the outer one is
    // gone by the time the step runs.
    const auto content = [](std::string text) { return [text](const fs::path& file) { write_file(file, text); }; };
    // Errors are compared whole, with their positions. The opening `[{"extra": ` is 11 characters
    // long, so with 126 brackets after it the 128th level opens at column 11 + 126 = 137, where
    // the reader gives up. With 125 the nesting is accepted and the record fails only at its
    // closing brace, column 11 + 125 + 125 + 1 = 262, for want of an id.
    const Case cases[] = {
        {"empty array", content("[]"), ""},
        {"empty array in white space", content(" \t\r\n[ ]\n"), ""},
        {"dangling link", [](const fs::path& file) { fs::create_symlink(file.parent_path() / "gone", file); }, ""},
        {"data root is a file",
         [](const fs::path& file) {
             // The folder made for the case has to go before a file can take its name. Opening a
             // path that leads through a regular file fails with another error than a missing file
             // does, yet it too has to read as nothing stored.
             fs::remove_all(file.parent_path());
             write_file(file.parent_path(), "not a folder");
         },
         ""},
        {"folder in the file's place", [](const fs::path& file) { fs::create_directories(file); },
         "IO error: Is a directory (os error 21)"},
        {"empty file", content(""), "JSON error: EOF while parsing a value at line 1 column 0"},
        {"white space only", content("  \n  "), "JSON error: EOF while parsing a value at line 2 column 2"},
        {"trailing text", content("[]\n x"), "JSON error: trailing characters at line 2 column 2"},
        {"byte-order mark", content("\xEF\xBB\xBF[]"), "JSON error: expected value at line 1 column 1"},
        {"invalid UTF-8", content("[\"\xC3\x28\"]"), "IO error: stream did not contain valid UTF-8"},
        {"object instead of array", content("{}"),
         "JSON error: invalid type: map, expected a sequence at line 1 column 0"},
        // The list, a record and an unknown member's value nested 126 deep:
        // 128 levels, the outermost counting as one.
        {"nested 128 deep", content(R"([{"extra": )" + std::string(126, '[') + std::string(126, ']') + "}]"),
         "JSON error: recursion limit exceeded at line 1 column 137"},
        {"nested 127 deep", content(R"([{"extra": )" + std::string(125, '[') + std::string(125, ']') + "}]"),
         "JSON error: missing field `id` at line 1 column 262"},
        {"record without its id", content(R"([{"name": "Work"}])"),
         "JSON error: missing field `id` at line 1 column 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the case before left, be it a folder or a link in the list's place or a
        // plain file where the root belongs; create_directories would fail over that file.
        fs::remove_all(root);
        fs::create_directories(root);
        c.arrange(root / "clones.json");
        const auto loaded = load_clones(root);
        // A shortcut's launch reads the list in its own way, by the same rules.
        const auto launched = find_start_and_record(root, "e0000000-0000-4000-8000-00000000000e",
                                                    [](const CloneInstance&) -> Result<void> {
                                                        ADD_FAILURE() << "no clone is listed, none starts";
                                                        return {};
                                                    });
        // The launch fails in every case, since no list here holds the id. Which error it gives
        // tells a list that was read and found empty from one that could not be read.
        ASSERT_FALSE(launched);
        if (c.error.empty()) {
            ASSERT_TRUE(loaded) << core_error_message(loaded.error());
            EXPECT_TRUE(loaded->empty());
            // The list was read well, so the failure has to be about the clone and not about the
            // file.
            EXPECT_EQ(launched.error().kind, CoreErrorKind::CloneNotMatched);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(core_error_message(loaded.error()), c.error);
            // The launch path must report the same words as the plain load, position included.
            EXPECT_EQ(core_error_message(launched.error()), c.error);
        }
    }
}

TEST_F(CloneStore, OneBadRecordFailsTheWholeLoad) {
    ASSERT_TRUE(testing::store_clones(root, {sample_clone("Work")}));
    std::string text = read_file(root / "clones.json");
    // Goes in just before the closing bracket, the last byte of a stored list. The text stays
    // well-formed JSON with a good first record, so only the missing id of the second can fail it.
    text.insert(text.size() - 1, ",\n  {\"name\": \"Broken\"}\n");
    write_file(root / "clones.json", text);
    const auto loaded = load_clones(root);
    ASSERT_FALSE(loaded);
    // Only the start is compared, as the position at the end of the message depends on how long
    // the stored sample record is.
    EXPECT_THAT(core_error_message(loaded.error()), StartsWith("JSON error: missing field `id`"));
}

TEST_F(CloneStore, GroupsAndSettingsFollowTheSameLoadRules) {
    // A folder in the file's place again: it must give an I/O error here too, not an empty list of
    // groups.
    fs::create_directories(root / "groups.json");
    EXPECT_EQ(load_groups(root).error().kind, CoreErrorKind::Io);

    write_file(root / "settings.json", "{\"language\": 7}");
    const auto settings = load_settings(root);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().kind, CoreErrorKind::Json);
    // Takes the whole result of a load, so a failed one turns into the defaults here, while
    // load_settings itself still reports the error.
    EXPECT_EQ(settings_or_default(settings), default_clone_settings());

    CloneSettings custom = default_clone_settings();
    // Differs from the default language, \"tr\", so handing back the defaults for a good result
    // would fail the next check.
    custom.language = "en";
    EXPECT_EQ(settings_or_default(Result<CloneSettings>(custom)), custom);
}

TEST_F(CloneStore, SavesWriteTheStoredLayoutAndReadBack) {
    ASSERT_TRUE(testing::store_clones(root, {}));
    // An empty list has no line feed or indent inside its brackets.
    EXPECT_EQ(read_file(root / "clones.json"), "[]");

    const std::vector<CloneInstance> clones{sample_clone("Work"), sample_clone("Çalışma ✓")};
    ASSERT_TRUE(testing::store_clones(root, clones));
    const std::string text = read_file(root / "clones.json");
    EXPECT_THAT(text,
                StartsWith("[\n  {\n    \"id\": \"" + uuid_to_string(clones[0].id) + "\",\n    \"name\": \"Work\","));
    EXPECT_THAT(text, HasSubstr("\"name\": \"Çalışma ✓\""));
    // The stored text ends at its closing bracket. A final line feed would be a different layout.
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(load_clones(root).value(), clones);

    // The ids stand in the opposite order to the clones, so a load that sorted them or followed
    // the list of clones would not compare equal.
    const std::vector<CloneWorkspaceGroup> groups{sample_group("Morning", {clones[1].id, clones[0].id})};
    ASSERT_TRUE(testing::store_groups(root, groups));
    EXPECT_EQ(load_groups(root).value(), groups);

    CloneSettings settings = default_clone_settings();
    settings.defaultProfilesRoot = "/srv/profiles";
    ASSERT_TRUE(testing::store_settings(root, settings));
    // Fixes the order of the members, the indent and the default values all at once; changing any
    // of them changes the file's bytes.
    EXPECT_EQ(read_file(root / "settings.json"),
              "{\n  \"defaultProfilesRoot\": \"/srv/profiles\",\n  \"defaultAddToDockOrTaskbar\": true,\n"
              "  \"defaultCreateDesktopShortcut\": true,\n  \"confirmBeforeReset\": true,\n  \"language\": \"tr\"\n}");
    EXPECT_EQ(load_settings(root).value(), settings);
}

// A reread of unchanged bytes skips the parse; any other bytes, even of the
// same length and in another data root, are read in full, and a file that
// stops reading well is reported whatever was read before.
TEST_F(CloneStore, ARereadGivesWhatTheFileHoldsNow) {
    const std::vector<CloneInstance> clones{sample_clone("Work"), sample_clone("Play")};
    ASSERT_TRUE(testing::store_clones(root, clones));
    EXPECT_EQ(load_clones(root).value(), clones);
    // The second load finds the same bytes and has to give an equal list.
    EXPECT_EQ(load_clones(root).value(), clones);

    std::string text = read_file(root / "clones.json");
    // Both quoted names are six bytes long, so the file keeps its size and a check of the size
    // alone would miss the change.
    text.replace(text.find("\"Work\""), 6, "\"Rest\"");
    write_file(root / "clones.json", text);
    const auto renamed = load_clones(root);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed.value()[0].name, "Rest");

    const fs::path other = home.root() / "other" / "Mirrovane";
    ASSERT_TRUE(testing::store_clones(other, {clones[1]}));
    EXPECT_EQ(load_clones(other).value(), std::vector<CloneInstance>{clones[1]});
    // Back in the first root after a read of the other one: the list must be that of the path
    // asked for, not the last one read.
    EXPECT_EQ(load_clones(root).value()[0].name, "Rest");

    // Drops only the closing bracket. The good reads before it must not hide that the list is now
    // cut short.
    write_file(root / "clones.json", text.substr(0, text.size() - 1));
    EXPECT_FALSE(load_clones(root));
}

// CTest runs each test in a process of its own, so this is the process's
// first read: nothing remembered may stand in for the empty file's parse.
TEST_F(CloneStore, AnEmptyFileReadFirstIsStillAJsonError) {
    write_file(root / "clones.json", "");
    const auto loaded = load_clones(root);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(core_error_message(loaded.error()), "JSON error: EOF while parsing a value at line 1 column 0");
}

// The store holds proxy passwords and environment values.
TEST_F(CloneStore, StoreFilesAre0600AndTheDataRoot0700) {
    write_file(root / "clones.json", "[]");
    // Sets the wider mode outright, so the test does not depend on the umask it runs under.
    fs::permissions(root / "clones.json", fs::perms(0644));
    ASSERT_TRUE(testing::store_clones(root, {sample_clone("Work")}));
    EXPECT_EQ(mode_of(root / "clones.json"), 0600u) << "an older, wider mode is not kept";

    const fs::path fresh = home.root() / "fresh" / "Mirrovane";
    ASSERT_TRUE(testing::store_groups(fresh, {}));
    ASSERT_TRUE(testing::store_settings(fresh, default_clone_settings()));
    EXPECT_EQ(mode_of(fresh), 0700u);
    // Nothing here asks for this folder by name: the saves of groups and settings make it along
    // with the root, and just as private.
    EXPECT_EQ(mode_of(fresh / "Icons"), 0700u);
    EXPECT_EQ(mode_of(fresh / "groups.json"), 0600u);
    EXPECT_EQ(mode_of(fresh / "settings.json"), 0600u);
}

TEST_F(CloneStore, ALeftoverTemporaryFileIsNeverReadAndIsReplacedByTheNextSave) {
    // Not valid JSON, so a load that looked at this file would fail instead of reading as empty.
    write_file(root / "clones.json.tmp", "{ half a save");
    EXPECT_TRUE(load_clones(root).value().empty());
    ASSERT_TRUE(testing::store_clones(root, {sample_clone("Work")}));
    EXPECT_FALSE(fs::exists(root / "clones.json.tmp"));
    EXPECT_EQ(load_clones(root).value().size(), 1u);
}

TEST_F(CloneStore, AFailedSaveLeavesWhatStoodThere) {
    // The rename cannot put a file over a folder.
    fs::create_directories(root / "clones.json" / "kept");
    const auto saved = testing::store_clones(root, {sample_clone("Work")});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, CoreErrorKind::Io);
    // The folder and its content must outlast the failed save: clearing the way for the new file
    // would lose them.
    EXPECT_TRUE(fs::is_directory(root / "clones.json" / "kept"));

    // A data root that cannot be made: nothing is written anywhere.
    const fs::path blocked = home.root() / "blocked";
    write_file(blocked, "a file");
    // The parent is a regular file, so no folder can be made beneath it and the save has to stop
    // before it writes.
    const auto unmade = testing::store_settings(blocked / "Mirrovane", default_clone_settings());
    ASSERT_FALSE(unmade);
    EXPECT_EQ(unmade.error().kind, CoreErrorKind::Io);
    EXPECT_EQ(read_file(blocked), "a file");
}

TEST_F(CloneStore, FindCloneResolvesTypedQueries) {
    // This id holds c3d4 in its middle, while that of Notes begins with it. The query \"c3d4\" can
    // therefore find Notes only if a partial id is matched from its start; a match anywhere would
    // fit both clones and so find neither.
    const CloneInstance work = sample_clone("Work", fixed_id("a1b2c3d4-0000-4000-8000-000000000001"));
    const CloneInstance worker = sample_clone("Worker", fixed_id("b1b2c3d4-0000-4000-8000-000000000002"));
    const CloneInstance notes = sample_clone("Notes", fixed_id("c3d4e5f6-0000-4000-8000-000000000003"));
    const CloneInstance second_work = sample_clone("WORK", fixed_id("d1b2c3d4-0000-4000-8000-000000000004"));
    const CloneInstance road = sample_clone("ΟΔΟΣ ΝΕΑ", fixed_id("e1b2c3d4-0000-4000-8000-000000000005"));
    // Its name holds the full text of an id that no clone has.
    const CloneInstance tricky =
        sample_clone("f0000000-0000-4000-8000-00000000000f notes", fixed_id("f1b2c3d4-0000-4000-8000-000000000006"));

    struct Case {
        std::vector<CloneInstance> stored;
        std::string query;
        // Name of the clone found, or the message of the failure.
        std::string expected;
    };
    // The cases fix the order of the rules. White space around the query is dropped, U+3000
    // included, and the message quotes what is left. A full id in any of its spellings is decided
    // by ids alone, so it never falls back to a name that contains it. An equal name beats partial
    // matches: \"WORK\" finds Work beside Worker, whereas \"wor\" fits both and finds none. A
    // blank query finds a clone only when it is the sole one stored.
    const Case cases[] = {
        {{work, notes}, "work", "Work"},
        {{work, notes}, " \t Work\u3000\n", "Work"},
        {{work, notes}, "wor", "Work"},
        {{work, worker}, "wor", "No clone matched 'wor'"},
        {{work, worker}, "  wor  ", "No clone matched 'wor'"},
        {{work, worker}, "WORK", "Work"},
        {{worker, work, second_work}, "work", "Work"},
        {{work, notes}, "c3d4", "Notes"},
        {{work, notes}, "C3D4E5", "Notes"},
        {{work, notes, tricky}, "notes", "Notes"},
        {{work, notes}, "zzz", "No clone matched 'zzz'"},
        {{work, notes}, "C3D4E5F6-0000-4000-8000-000000000003", "Notes"},
        {{work, notes}, "c3d4e5f6000040008000000000000003", "Notes"},
        {{work, notes}, "{c3d4e5f6-0000-4000-8000-000000000003}", "Notes"},
        {{work, notes}, "urn:uuid:c3d4e5f6-0000-4000-8000-000000000003", "Notes"},
        {{work, tricky},
         "f0000000-0000-4000-8000-00000000000f",
         "No clone matched 'f0000000-0000-4000-8000-00000000000f'"},
        {{work}, "", "Work"},
        {{work}, "   ", "Work"},
        {{work, notes}, "  ", "No clone matched ''"},
        // The whole text is lowered at once, so a final capital sigma becomes
        // the final form on both sides.
        {{road}, "οδος νεα", "ΟΔΟΣ ΝΕΑ"},
        {{road}, "ΟΔΟΣ", "ΟΔΟΣ ΝΕΑ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("query '" + c.query + "'");
        // Replaces the whole list, so a case sees its own clones and none from the case before.
        ASSERT_TRUE(testing::store_clones(root, c.stored));
        const auto found = find_clone(root, c.query);
        // Either branch compares with the same text. No stored name reads like a failure message,
        // so a wrong outcome fails whichever branch it lands in.
        if (found) {
            EXPECT_EQ(found->name, c.expected);
        } else {
            EXPECT_EQ(core_error_message(found.error()), c.expected);
        }
    }
    // The first stored of two equal names wins.
    ASSERT_TRUE(testing::store_clones(root, {worker, work, second_work}));
    EXPECT_EQ(find_clone(root, "work")->id, work.id);
}

TEST_F(CloneStore, FindClonePassesLoadErrorsOn) {
    write_file(root / "clones.json", "[");
    // A list that cannot be read must not pass for one without a match.
    EXPECT_EQ(find_clone(root, "work").error().kind, CoreErrorKind::Json);
}

TEST_F(CloneStore, RecordingALaunchCountsAndStampsIt) {
    CloneInstance work = sample_clone("Work");
    CloneInstance full = sample_clone("Full");
    // One more launch would wrap an unsigned count round to 0.
    full.launchCount = std::numeric_limits<std::uint64_t>::max();
    ASSERT_TRUE(testing::store_clones(root, {work, full}));

    // Taken before the first launch, so it is a lower bound for both stamps.
    const Timestamp before = now_utc();
    ASSERT_TRUE(record_clone_launch(root, work.id));
    ASSERT_TRUE(record_clone_launch(root, work.id));
    ASSERT_TRUE(record_clone_launch(root, full.id));
    const auto clones = load_clones(root).value();
    // Two calls in a row give 2 only if the second starts from the count the first one saved.
    EXPECT_EQ(clones[0].launchCount, 2u);
    ASSERT_TRUE(clones[0].lastLaunchedAt);
    // The stamp has been through the file, so a text that dropped the fraction of the second could
    // come back earlier than the bound.
    EXPECT_GE(*clones[0].lastLaunchedAt, before);
    // The count stays at its limit, but the launch is still stamped.
    EXPECT_EQ(clones[1].launchCount, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(clones[1].lastLaunchedAt);
    EXPECT_GE(*clones[1].lastLaunchedAt, before);
}

TEST_F(CloneStore, RecordingALaunchOfAnUnknownIdWritesNothing) {
    // A compact hand-written file: any save would rewrite it in the stored layout.
    fs::create_directories(root);
    write_file(root / "clones.json", " [ ] ");
    // An id that is not in the list is no error: the call succeeds and has nothing to record.
    EXPECT_TRUE(record_clone_launch(root, uuid_v4()));
    EXPECT_EQ(read_file(root / "clones.json"), " [ ] ");

    write_file(root / "clones.json", "[ oops");
    EXPECT_EQ(record_clone_launch(root, uuid_v4()).error().kind, CoreErrorKind::Json);
    // The failed call must leave the broken text as it was, so that what it holds can still be
    // recovered.
    EXPECT_EQ(read_file(root / "clones.json"), "[ oops");
}

}  // namespace
}  // namespace mirrovane
