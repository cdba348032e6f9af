// The commands over stored clones, with real processes: the list with live
// state, the status poll, launch, stop and stop-all, pins, the preview, the
// edits, the archives, the doctor and the settings.

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "tests/desktop/commands/command_fixture.h"

namespace mirrovane::commands::testing {
namespace {

using mirrovane::testing::read_file;
using mirrovane::testing::write_file;

class CloneCommandsTest : public CommandTest {
protected:
    CloneCommandsTest() {
        // No program of the machine may show up in a scan.
        fs::create_directories(home_.root() / "machine");
        platform::testing::set_probe_root(home_.root() / "machine");
    }
    ~CloneCommandsTest() override { platform::testing::set_probe_root({}); }

    // A view nests the stored record under "clone", so the id sits at view.clone.id and not at the
    // top of the view.
    static std::string id_of(const json::Value& view) { return text_at(at(view, "clone"), "id"); }
    // The query may be an id or a name. It goes through json_text, which adds the quotes and
    // escapes.
    static std::string id_arguments(const std::string& query) { return R"({"id":)" + json_text(query) + "}"; }

    // Launches through the command and waits for the helper's report.
    json::Value launch(const std::string& query, const std::string& name) {
        // A report left by an earlier launch under the same name would end the wait at once with
        // the old pid. The stop test launches Work twice and depends on this.
        fs::remove(report_of(name));
        json::Value status = ok("launch_clone_cmd", id_arguments(query));
        // The helper writes its report in its own time, so the command's answer alone does not
        // mean the file is there. ASSERT cannot be used because it returns without a value.
        EXPECT_TRUE(eventually([&] { return reported_pid(report_of(name)).has_value(); })) << name;
        return status;
    }

    // The path comes from the view passed in, not from the store, so an old view can still be
    // asked after its clone was renamed or deleted.
    fs::path profile_of(const json::Value& view) { return text_at(at(view, "clone"), "profileDirectoryPath"); }
};

// One clone runs and one stays idle, so that the poll and the list are each checked for both
// states against the same store.
TEST_F(CloneCommandsTest, TheListAndThePollShowLiveStateAndLaunchesAreRecorded) {
    // The empty forms differ: the list is an array of views, while the poll is an object keyed by
    // clone id.
    EXPECT_EQ(answer("list_clones_enriched"), "[]");
    EXPECT_EQ(answer("refresh_runtime_statuses"), "{}");
    const json::Value work = create_app("Work");
    const json::Value play = create_app("Play");

    // A name resolves as well as an id.
    const json::Value status = launch("work", "Work");
    EXPECT_TRUE(at(status, "isRunning").as_bool());
    // The pid answered must be the one the program itself wrote down, so the pid of some process
    // in between would fail here.
    EXPECT_EQ(number_at(status, "pid"), *reported_pid(report_of("Work")));
    EXPECT_EQ(number_at(status, "processCount"), 1u);
    EXPECT_EQ(number_at(status, "memoryBytes"), 0u);
    EXPECT_TRUE(at(status, "startedAt").is_string());

    const json::Value statuses = ok("refresh_runtime_statuses");
    // The poll has an entry for each stored clone, not just for the running one: two clones, one
    // launch, two entries.
    ASSERT_EQ(statuses.as_object().size(), 2u);
    EXPECT_EQ(number_at(at(statuses, id_of(work)), "pid"), *reported_pid(report_of("Work")));
    EXPECT_FALSE(at(at(statuses, id_of(play)), "isRunning").as_bool());
    // at() records a failure for an absent key, so this demands that "pid" is present and null.
    EXPECT_TRUE(at(at(statuses, id_of(play)), "pid").is_null());

    const json::Value views = ok("list_clones_enriched");
    ASSERT_EQ(views.as_array().size(), 2u);
    const json::Value& first = views.as_array()[0];
    // Views come in the order of creation, Work before Play, whichever of them is running.
    EXPECT_EQ(id_of(first), id_of(work));
    EXPECT_EQ(id_of(views.as_array()[1]), id_of(play));
    EXPECT_TRUE(at(at(first, "runtime"), "isRunning").as_bool());
    // These two fields belong to the stored record, so they show that the launch was written back:
    // the count went from 0 to 1 and the time from null to a string.
    EXPECT_EQ(number_at(at(first, "clone"), "launchCount"), 1u);
    EXPECT_TRUE(at(at(first, "clone"), "lastLaunchedAt").is_string());
    EXPECT_TRUE(at(at(views.as_array()[1], "clone"), "lastLaunchedAt").is_null());
    // The PNG signature in base64 begins with iVBOR, so this tells a real PNG from an empty or
    // foreign file behind the same prefix.
    EXPECT_TRUE(text_at(first, "iconDataUrl").starts_with("data:image/png;base64,iVBOR"));
    EXPECT_TRUE(at(at(first, "storage"), "profileExists").as_bool());
}

// A stop answers whether there was something to stop, and stop-all answers how many clones it
// stopped. Three clones are created so that the counts can differ from the number stored.
TEST_F(CloneCommandsTest, StopsEndTheProgramAndStopAllCountsOnlyTheRunningOnes) {
    EXPECT_EQ(answer("stop_all_clones_cmd"), R"({"stoppedCount":0})");
    const json::Value work = create_app("Work");
    create_app("Play");
    create_app("Idle");
    launch(id_of(work), "Work");
    // The pid is copied now because the next launch of Work deletes this report.
    const std::uint32_t pid = *reported_pid(report_of("Work"));

    EXPECT_TRUE(ok("stop_clone_cmd", id_arguments(id_of(work))).as_bool());
    // After a single stop the end of the process is waited for, not taken as given when the
    // command returns.
    EXPECT_TRUE(eventually([&] { return !is_alive(pid); }));
    // Stopping an idle clone is an ordinary answer of false, not an error; ok() would record a
    // failure otherwise.
    EXPECT_FALSE(ok("stop_clone_cmd", id_arguments(id_of(work))).as_bool());

    launch("Work", "Work");
    launch("Play", "Play");
    const std::uint32_t work_pid = *reported_pid(report_of("Work"));
    const std::uint32_t play_pid = *reported_pid(report_of("Play"));
    // Work and Play run and Idle does not, so the count is 2 out of three stored clones.
    EXPECT_EQ(answer("stop_all_clones_cmd"), R"({"stoppedCount":2})");
    // No waiting here, unlike after the single stop: stop-all has to return with the programs
    // already gone.
    EXPECT_FALSE(is_alive(work_pid));
    EXPECT_FALSE(is_alive(play_pid));
    EXPECT_EQ(answer("stop_all_clones_cmd"), R"({"stoppedCount":0})");

    // With an unreadable store the clones are unknown, so the command must fail rather than answer
    // a count of 0.
    write_file(data_root() / "clones.json", "[{");
    EXPECT_TRUE(fails("stop_all_clones_cmd").starts_with("JSON error: ")) << fails("stop_all_clones_cmd");
}

TEST_F(CloneCommandsTest, ALaunchThatFailsRecordsNothing) {
    // Creating accepts a program that does not exist; the launch is what refuses it. The spec now
    // holds sourceAppPath twice, and the error below names /nowhere/program, so the later one
    // counts.
    const json::Value gone = create_app("Gone", R"(,"sourceAppPath":"/nowhere/program")");
    const std::string before = read_file(data_root() / "clones.json");
    EXPECT_EQ(fails("launch_clone_cmd", id_arguments("Gone")), "Source application not found at: /nowhere/program");
    // Comparing the whole file catches a raised launch count or a new launch time as well as a
    // changed list.
    EXPECT_EQ(read_file(data_root() / "clones.json"), before);
}

// The pinned state follows the main shortcut file: deleting the file by hand unpins the clone, and
// pinning writes it again.
TEST_F(CloneCommandsTest, PinsRewriteAMissingShortcutAndUnpinningAlwaysAnswersTrue) {
    const json::Value work = create_app("Work");
    const fs::path shortcut = text_at(at(work, "clone"), "shortcutPath");
    // The spec of create_app turns off both the dock entry and the desktop shortcut, yet this main
    // shortcut is still written.
    ASSERT_TRUE(fs::exists(shortcut));
    fs::remove(shortcut);
    EXPECT_FALSE(at(ok("list_clones_enriched").as_array()[0], "isPinned").as_bool());
    EXPECT_TRUE(ok("pin_clone_cmd", id_arguments("Work")).as_bool());
    EXPECT_TRUE(fs::exists(shortcut));
    EXPECT_TRUE(at(ok("list_clones_enriched").as_array()[0], "isPinned").as_bool());
    // The first call uses the name and the second the id of the same clone. Unpinning what is
    // already unpinned is no error and also answers true.
    EXPECT_TRUE(ok("unpin_clone_cmd", id_arguments("Work")).as_bool());
    EXPECT_TRUE(ok("unpin_clone_cmd", id_arguments(id_of(work))).as_bool());
    // Being lenient about repeated calls does not extend to an unknown clone, which is a failure
    // that quotes the query.
    EXPECT_EQ(fails("pin_clone_cmd", id_arguments("Nobody")), "No clone matched 'Nobody'");
}

// Arguments are quoted as a shell would need them: --flag stays bare, while the one with a space
// gets single quotes and so remains one argument.
TEST_F(CloneCommandsTest, ThePreviewIsTheLaunchLineAsAString) {
    create_app("Work", R"(,"customArguments":["--flag","two words"])");
    const json::Value preview = ok("preview_launch_command_cmd", id_arguments("Work"));
    ASSERT_TRUE(preview.is_string());
    // A search rather than a comparison, so the line may hold other text around the program and
    // its arguments.
    EXPECT_NE(preview.as_string().find(std::string(FAKE_APP_PATH) + " --flag 'two words'"), std::string::npos)
        << preview.as_string();
}

// The page needs this answer even when the stored files cannot be read, so it has to work where
// the list, the poll and the settings fail.
TEST_F(CloneCommandsTest, AppMetaNamesTheDataRootAndSurvivesBrokenFiles) {
    // The whole text is compared, key order included. The version is written out, so a change of
    // the program's version has to be made here too.
    EXPECT_EQ(answer("get_app_meta"), R"({"version":"1.1.3","os":"linux","dataRoot":)" +
                                          json_text(data_root().string()) + R"(,"defaultProfilesRoot":)" +
                                          json_text((home_.home() / "MirrovaneData").string()) + "}");
    write_file(data_root() / "settings.json", "{not json");
    write_file(data_root() / "clones.json", "[1,");
    // The settings cannot be parsed now, so the root falls back to the default under the home
    // folder instead of an error.
    EXPECT_EQ(text_at(ok("get_app_meta"), "defaultProfilesRoot"), (home_.home() / "MirrovaneData").string());
    EXPECT_TRUE(fails("list_clones_enriched").starts_with("JSON error: "));
    EXPECT_TRUE(fails("refresh_runtime_statuses").starts_with("JSON error: "));
    EXPECT_TRUE(fails("get_settings_cmd").starts_with("JSON error: "));
}

TEST_F(CloneCommandsTest, TheCatalogueAndThePresetsAnswerTheirFixedForms) {
    // Exactly empty because the fixture points the probe root at an empty folder.
    EXPECT_EQ(answer("scan_installed_apps_cmd"), "[]");
    const json::Value presets = ok("get_web_presets");
    ASSERT_EQ(presets.as_array().size(), 10u);
    std::vector<std::string> ids;
    for (const json::Value& preset : presets.as_array()) {
        ids.push_back(text_at(preset, "id"));
        std::vector<std::string> keys;
        for (const auto& [key, value] : preset.as_object()) keys.push_back(key);
        // The expected keys are in alphabetical order. A key added to a preset, or dropped from
        // one, fails here.
        EXPECT_EQ(keys, (std::vector<std::string>{"colorHex", "defaultBadge", "id", "name", "url"}));
    }
    // The order counts too, so moving a preset fails as much as removing one.
    EXPECT_EQ(ids, (std::vector<std::string>{"whatsapp", "telegram", "gmail", "chatgpt", "claude", "discord", "slack",
                                             "notion", "x", "youtube"}));
}

// The update is run twice on one clone, first as a rename that must keep the data and then as a
// reset that must drop it, with a marker file telling the two apart.
TEST_F(CloneCommandsTest, UpdateRenamesAndResetsTheProfileAndAnswersTheNewView) {
    const json::Value work = create_app("Work");
    const fs::path old_shortcut = text_at(at(work, "clone"), "shortcutPath");
    write_file(profile_of(work) / "UserData" / "state.txt", "kept until the reset");

    // The command takes the complete record, not just the changed fields, so the stored one is
    // copied and a single field edited.
    json::Value edited = at(work, "clone");
    edited.as_object()["name"] = json::Value("Renamed");
    const json::Value renamed =
        ok("update_and_rebuild_clone_cmd", R"({"clone":)" + json::to_compact(edited) + R"(,"resetData":false})");
    EXPECT_EQ(text_at(at(renamed, "clone"), "name"), "Renamed");
    // The shortcut path follows the name, so the file under the old name has to be removed or the
    // menu would show the clone twice.
    EXPECT_FALSE(fs::exists(old_shortcut));
    EXPECT_TRUE(fs::exists(text_at(at(renamed, "clone"), "shortcutPath")));
    // The path is taken from the view before the rename on purpose: the profile folder keeps its
    // place when the name changes.
    EXPECT_TRUE(fs::exists(profile_of(work) / "UserData" / "state.txt"));
    EXPECT_EQ(text_at(stored_clones().as_array()[0], "name"), "Renamed");

    // This sends the renamed record; sending the first one would turn the name back to Work.
    const json::Value reset = ok("update_and_rebuild_clone_cmd",
                                 R"({"clone":)" + json::to_compact(at(renamed, "clone")) + R"(,"resetData":true})");
    EXPECT_FALSE(fs::exists(profile_of(work) / "UserData" / "state.txt"));
    EXPECT_TRUE(fs::is_directory(profile_of(work) / "UserData"));
    // The view is measured after the reset: the folder is there again but holds 0 bytes.
    EXPECT_EQ(number_at(at(reset, "storage"), "profileDataBytes"), 0u);

    // A complete record under an unknown id must be refused, not added as a new clone.
    json::Value stranger = at(work, "clone");
    stranger.as_object()["id"] = json::Value("0b7e5a3c-1d2f-4a6b-8c9d-0e1f2a3b4c5d");
    const std::string before = read_file(data_root() / "clones.json");
    EXPECT_EQ(
        fails("update_and_rebuild_clone_cmd", R"({"clone":)" + json::to_compact(stranger) + R"(,"resetData":false})"),
        "No clone matched '0b7e5a3c-1d2f-4a6b-8c9d-0e1f2a3b4c5d'");
    EXPECT_EQ(read_file(data_root() / "clones.json"), before);
}

// A folder that an ephemeral clone would wipe at every launch is a refused
// argument, named with what it holds; nothing is made or stored.
TEST_F(CloneCommandsTest, AnEphemeralProfileFolderHoldingAPersonsFilesIsARefusedArgument) {
    const fs::path documents = home_.home() / "Documents";
    write_file(documents / "letter.odt", "mine");
    const std::string refused =
        "Profile folder '" + documents.string() + "' cannot be wiped as an ephemeral clone's: it holds 'letter.odt'";
    const std::string chosen = R"(,"eraseDataOnExit":true,"customProfileDirectory":)" + json_text(documents.string());
    EXPECT_EQ(fails("create_clone_cmd", R"({"spec":)" + app_spec("Scratch", chosen) + R"(,"batchCount":2})"),
              "invalid args `spec` for command `create_clone_cmd`: " + refused);
    EXPECT_EQ(answer("list_clones_enriched"), "[]");

    const json::Value work = create_app("Work", R"(,"customProfileDirectory":)" + json_text(documents.string()));
    const std::string before = read_file(data_root() / "clones.json");
    json::Value edited = at(work, "clone");
    edited.as_object()["eraseDataOnExit"] = json::Value(true);
    EXPECT_EQ(
        fails("update_and_rebuild_clone_cmd", R"({"clone":)" + json::to_compact(edited) + R"(,"resetData":false})"),
        "invalid args `clone` for command `update_and_rebuild_clone_cmd`: " + refused);
    EXPECT_EQ(read_file(data_root() / "clones.json"), before);
    EXPECT_EQ(read_file(documents / "letter.odt"), "mine");
}

// A profile folder that is not absolute, or that every removal keeps, is a
// refused argument saying why, at creation and when an edit moves a clone
// there; a clone whose folder stays as stored may still be edited.
TEST_F(CloneCommandsTest, AProfileFolderNoRemovalCouldTakeIsARefusedArgument) {
    const std::string home = home_.home().string();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"rel/dir", "it is not an absolute path"},
        {"/", "it is the file system's root"},
        {home, "it is the home folder or a folder above it (" + home + ")"},
    };
    const json::Value work = create_app("Work");
    for (const auto& [folder, reason] : cases) {
        SCOPED_TRACE(folder);
        const std::string refused = "Profile folder '" + folder + "' was refused: " + reason;
        const std::string before = read_file(data_root() / "clones.json");
        // Stops at the first folder made, before one is made at the root.
        ASSERT_EQ(fails("create_clone_cmd",
                        R"({"spec":)" + app_spec("Scratch", R"(,"customProfileDirectory":)" + json_text(folder)) + "}"),
                  "invalid args `spec` for command `create_clone_cmd`: " + refused);
        json::Value edited = at(work, "clone");
        edited.as_object()["profileDirectoryPath"] = json::Value(folder);
        EXPECT_EQ(
            fails("update_and_rebuild_clone_cmd", R"({"clone":)" + json::to_compact(edited) + R"(,"resetData":false})"),
            "invalid args `clone` for command `update_and_rebuild_clone_cmd`: " + refused);
        EXPECT_EQ(read_file(data_root() / "clones.json"), before);
    }
    EXPECT_FALSE(fs::exists(home_.home() / "UserData"));
    json::Value renamed = at(work, "clone");
    renamed.as_object()["name"] = json::Value("Renamed");
    ok("update_and_rebuild_clone_cmd", R"({"clone":)" + json::to_compact(renamed) + R"(,"resetData":false})");
}

TEST_F(CloneCommandsTest, DuplicateCopiesTheProfileWhenAskedAndTakesAnUpperCaseId) {
    const json::Value work = create_app("Work");
    write_file(profile_of(work) / "UserData" / "state.txt", "copied");
    std::string upper = id_of(work);
    // The letters of the hexadecimal id become capitals while digits and dashes stay. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const json::Value copy = ok("duplicate_clone_cmd", R"({"id":)" + json_text(upper) + R"(,"copyData":true})");
    EXPECT_EQ(text_at(at(copy, "clone"), "name"), "Work (Copy)");
    // The copy has an id of its own, and the marker below is read through the copy's own view.
    EXPECT_NE(id_of(copy), id_of(work));
    EXPECT_EQ(read_file(profile_of(copy) / "UserData" / "state.txt"), "copied");
    EXPECT_EQ(stored_clones().as_array().size(), 2u);

    // Data is asked for but the source has no profile folder any more. The duplicate still
    // succeeds, just without the file.
    fs::remove_all(profile_of(work));
    const json::Value bare = ok("duplicate_clone_cmd", R"({"id":)" + json_text(id_of(work)) + R"(,"copyData":true})");
    EXPECT_FALSE(fs::exists(profile_of(bare) / "UserData" / "state.txt"));
    // The id is sent as 32 digits without dashes and the message shows it with them, so the query
    // was read as an id and written out in the usual form.
    EXPECT_EQ(fails("duplicate_clone_cmd", R"({"id":"0b7e5a3c1d2f4a6b8c9d0e1f2a3b4c5d","copyData":false})"),
              "No clone matched '0b7e5a3c-1d2f-4a6b-8c9d-0e1f2a3b4c5d'");
}

// The answer describes the profile as it was before the deletion, which is the space given back,
// while the disk and the groups show the state after it.
TEST_F(CloneCommandsTest, DeleteAnswersTheSizesBeforeAndLeavesTheGroups) {
    const json::Value work = create_app("Work");
    const json::Value play = create_app("Play");
    write_file(profile_of(work) / "UserData" / "state.txt", "12345");
    // Both clones go into one group, so that the deletion has to take out one id and leave the
    // other.
    ok("save_group_cmd", R"({"group":{"id":"6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b","name":"G","colorHex":"#fff",)"
                         R"("cloneIds":[)" +
                             json_text(id_of(work)) + "," + json_text(id_of(play)) +
                             R"(],"launchDelayMs":0,"createdAt":"2024-01-01T00:00:00Z"}})");

    const json::Value freed =
        ok("delete_clone_cmd", R"({"id":)" + json_text(id_of(work)) + R"(,"deleteProfileData":true})");
    EXPECT_TRUE(at(freed, "profileExists").as_bool());
    // The marker file alone is 5 bytes in one file. These are lower bounds because the profile may
    // hold further files.
    EXPECT_GE(number_at(freed, "profileDataBytes"), 5u);
    EXPECT_GE(number_at(freed, "profileFileCount"), 1u);
    // The answer said that the profile exists although it is gone now, which proves that it was
    // measured first.
    EXPECT_FALSE(fs::exists(profile_of(work)));
    ASSERT_EQ(stored_clones().as_array().size(), 1u);
    const json::Value groups = ok("list_groups_cmd");
    // The group itself stays, with just the deleted id taken out.
    EXPECT_EQ(json::to_compact(at(groups.as_array()[0], "cloneIds")), "[" + json_text(id_of(play)) + "]");
    // A second deletion finds no clone and is an error, unlike a second stop or unpin.
    EXPECT_EQ(fails("delete_clone_cmd", R"({"id":)" + json_text(id_of(work)) + R"(,"deleteProfileData":true})"),
              "No clone matched '" + id_of(work) + "'");

    // Without the flag the profile stays.
    ok("delete_clone_cmd", R"({"id":)" + json_text(id_of(play)) + R"(,"deleteProfileData":false})");
    EXPECT_TRUE(fs::exists(profile_of(play)));
    // Deleting the last clone leaves an empty list in the file.
    EXPECT_EQ(json::to_compact(stored_clones()), "[]");
}

// Two cache folders hold one file each, 6 and 4 bytes, which gives the 10 bytes and 2 files
// expected. Temp is written second but answered first, so the order does not come from the files'
// age.
TEST_F(CloneCommandsTest, CleaningEmptiesTheCacheFoldersInListOrder) {
    const json::Value work = create_app("Work");
    write_file(profile_of(work) / "UserData" / "Default" / "Cache" / "blob", "123456");
    write_file(profile_of(work) / "Temp" / "scratch", "1234");
    write_file(profile_of(work) / "UserData" / "Preferences", "kept");
    EXPECT_EQ(answer("clean_cache_cmd", id_arguments("Work")),
              R"({"freedBytes":10,"removedFileCount":2,"cleanedDirectories":["Temp","UserData/Default/Cache"]})");
    // The contents go but the folder stays; is_empty would throw if it were missing.
    EXPECT_TRUE(fs::is_empty(profile_of(work) / "Temp"));
    // This file sits in UserData beside the folder being cleaned and must not be taken along.
    EXPECT_EQ(read_file(profile_of(work) / "UserData" / "Preferences"), "kept");

    // A clone without a profile has nothing to clean, which gives zeros and an empty list instead
    // of an error.
    fs::remove_all(profile_of(work));
    EXPECT_EQ(answer("clean_cache_cmd", id_arguments(id_of(work))),
              R"({"freedBytes":0,"removedFileCount":0,"cleanedDirectories":[]})");
}

TEST_F(CloneCommandsTest, AnExportedCloneImportsAsANewOne) {
    const json::Value work = create_app("Work");
    write_file(profile_of(work) / "UserData" / "state.txt", "travels along");
    // The test creates neither of the two folders, so the export has to. The space in the name is
    // part of the check.
    const fs::path archive = home_.root() / "backups" / "new folder" / "Work.mirrovane.zip";
    const json::Value size = ok("export_clone_cmd", R"({"id":"Work","outputZip":)" + json_text(archive.string()) + "}");
    ASSERT_TRUE(fs::exists(archive));
    // The answer is a bare number while number_at reads a member, so it is wrapped in an object
    // with one key.
    EXPECT_EQ(number_at(json::Value(json::Object{{"size", size}}), "size"), fs::file_size(archive));

    const json::Value imported = ok("import_clone_cmd", R"({"archiveZip":)" + json_text(archive.string()) + "}");
    // The import gets a new id and a profile folder of its own but keeps the name, so two clones
    // called Work are stored afterwards.
    EXPECT_NE(id_of(imported), id_of(work));
    EXPECT_EQ(text_at(at(imported, "clone"), "name"), "Work");
    EXPECT_NE(profile_of(imported), profile_of(work));
    EXPECT_EQ(read_file(profile_of(imported) / "UserData" / "state.txt"), "travels along");
    EXPECT_EQ(stored_clones().as_array().size(), 2u);

    // An archive that is no archive stores nothing.
    write_file(home_.root() / "not-a.zip", "plain text");
    const std::string before = read_file(data_root() / "clones.json");
    // Here it matters only that there is a message; for a file that does not exist the kind of
    // error is fixed as well.
    EXPECT_FALSE(fails("import_clone_cmd", R"({"archiveZip":)" + json_text((home_.root() / "not-a.zip").string()) + "}")
                     .empty());
    EXPECT_TRUE(fails("import_clone_cmd", R"({"archiveZip":)" + json_text((home_.root() / "absent.zip").string()) + "}")
                    .starts_with("IO error: "));
    EXPECT_EQ(read_file(data_root() / "clones.json"), before);
}

// Four clones cover the cases: repairable warnings, an error, a warning that outlives the repair,
// and no issue.
TEST_F(CloneCommandsTest, AutoFixRebuildsEachCloneWithWarningsOnceAndLeavesErrors) {
    EXPECT_EQ(answer("run_doctor_cmd"), R"({"cloneCount":0,"issues":[]})");
    EXPECT_EQ(answer("doctor_autofix_cmd"), R"({"fixedCount":0,"remainingIssues":[]})");

    const json::Value broken = create_app("Broken");
    create_app("Missing", R"(,"sourceAppPath":"/nowhere/program")");
    // The proxy is switched on with an empty host, which counts as a warning and not as an error.
    create_app("Proxy", R"(,"proxy":{"isEnabled":true,"host":""})");
    create_app("Fine");
    // The shortcut, the icon and the profile folder are removed, and each loss gives one warning,
    // so Broken has three.
    fs::remove(text_at(at(broken, "clone"), "shortcutPath"));
    fs::remove(text_at(at(broken, "clone"), "iconPngPath"));
    fs::remove_all(profile_of(broken));

    const json::Value report = ok("run_doctor_cmd");
    EXPECT_EQ(number_at(report, "cloneCount"), 4u);
    // Grouped by clone name, so the order of issues between clones does not matter here.
    std::map<std::string, std::vector<std::string>> found;
    for (const json::Value& issue : at(report, "issues").as_array())
        found[text_at(issue, "cloneName")].push_back(text_at(issue, "severity"));
    EXPECT_EQ(found["Broken"], (std::vector<std::string>{"warning", "warning", "warning"}));
    EXPECT_EQ(found["Missing"], (std::vector<std::string>{"error"}));
    EXPECT_EQ(found["Proxy"], (std::vector<std::string>{"warning"}));
    // count() does not insert, whereas the index operator would create an empty entry for Fine.
    EXPECT_EQ(found.count("Fine"), 0u);

    // Broken has three warnings and Proxy one, so counting issues would give 4 and counting clones
    // gives 2. Missing has just an error and is not counted.
    const json::Value fixed = ok("doctor_autofix_cmd");
    // Broken and Proxy rebuilt once each; a rebuild cannot mend a proxy or a missing program.
    EXPECT_EQ(number_at(fixed, "fixedCount"), 2u);
    std::vector<std::string> remaining;
    for (const json::Value& issue : at(fixed, "remainingIssues").as_array())
        remaining.push_back(text_at(issue, "cloneName") + " " + text_at(issue, "severity"));
    // What remains is found by checking again after the repair, and it comes in the order of
    // creation.
    EXPECT_EQ(remaining, (std::vector<std::string>{"Missing error", "Proxy warning"}));
    EXPECT_TRUE(fs::exists(text_at(at(broken, "clone"), "shortcutPath")));
    EXPECT_TRUE(fs::is_directory(profile_of(broken)));
}

TEST_F(CloneCommandsTest, SettingsAreStoredAsSentWithDefaultsFilledIn) {
    EXPECT_EQ(
        answer("get_settings_cmd"),
        R"({"defaultProfilesRoot":)" + json_text((home_.home() / "MirrovaneData").string()) +
            R"(,"defaultAddToDockOrTaskbar":true,"defaultCreateDesktopShortcut":true,"confirmBeforeReset":true,"language":"tr"})");
    const std::string expected =
        R"({"defaultProfilesRoot":"/elsewhere","defaultAddToDockOrTaskbar":true,"defaultCreateDesktopShortcut":true,"confirmBeforeReset":true,"language":"tr"})";
    EXPECT_EQ(answer("save_settings_cmd", R"({"settings":{"defaultProfilesRoot":"/elsewhere"}})"), expected);
    EXPECT_EQ(answer("get_settings_cmd"), expected);
    EXPECT_EQ(json::parse_value(read_file(data_root() / "settings.json")).value(), json::parse_value(expected).value());

    const std::string odd = answer("save_settings_cmd", R"({"settings":["/ odd ",false,false,false,"xx"]})");
    EXPECT_EQ(
        odd,
        R"({"defaultProfilesRoot":"/ odd ","defaultAddToDockOrTaskbar":false,"defaultCreateDesktopShortcut":false,"confirmBeforeReset":false,"language":"xx"})");
    EXPECT_EQ(answer("get_settings_cmd"), odd);
    // A broken file is mended by saving.
    write_file(data_root() / "settings.json", "{");
    ok("save_settings_cmd", R"({"settings":{"defaultProfilesRoot":"/again"}})");
    EXPECT_EQ(text_at(ok("get_settings_cmd"), "defaultProfilesRoot"), "/again");
}

// New clones' folders are made under the profiles root and stored as made,
// so a relative root, or one that every removal keeps, is a refused argument
// and the stored settings stay as they were.
TEST_F(CloneCommandsTest, AProfilesRootThatIsRelativeOrKeptIsARefusedArgument) {
    ok("save_settings_cmd", R"({"settings":{"defaultProfilesRoot":"/elsewhere"}})");
    const std::string before = read_file(data_root() / "settings.json");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"goreli/klasor", "it is not an absolute path"},
        {"  ", "it is empty"},
        {"/", "it is the file system's root"},
        {home_.config_home().string(), "it is or holds $XDG_CONFIG_HOME (" + home_.config_home().string() + ")"},
    };
    for (const auto& [folder, reason] : cases) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(fails("save_settings_cmd", R"({"settings":{"defaultProfilesRoot":)" + json_text(folder) + "}}"),
                  "invalid args `settings` for command `save_settings_cmd`: Profiles root '" + folder +
                      "' was refused: " + reason);
        EXPECT_EQ(read_file(data_root() / "settings.json"), before);
    }
}

}  // namespace
}  // namespace mirrovane::commands::testing
