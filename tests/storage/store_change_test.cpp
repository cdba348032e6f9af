#include "core/storage/store_change.h"
#include "core/storage/launch_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/platform/file_lock.h"
#include "core/storage/store_files.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"
#include "tests/storage/store_fixture.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::read_file;
using testing::sample_clone;
using testing::sample_group;
using testing::write_file;

// GoogleTest builds a new fixture object for each test, so no test sees another's files. The order
// of the members matters: root is initialised from home, so home must stay declared first.
class StoreChange : public ::testing::Test {
protected:
    testing::TempHome home;
    fs::path root = home.data_root();

    // Reads the file again on each call, so the names show what was saved and in which order, not
    // what a test still holds in memory.
    std::vector<std::string> stored_names() {
        std::vector<std::string> names;
        const std::vector<CloneInstance> clones = load_clones(root).value();
        for (const CloneInstance& clone : clones) names.push_back(clone.name);
        return names;
    }
};

// Each change works on the file as it is now, not on a list the caller read
// earlier, so what another process saved in between survives.
TEST_F(StoreChange, ChangesApplyToTheFreshFileByIdAndKeepTheOrder) {
    CloneInstance work = sample_clone("Work");
    const CloneInstance notes = sample_clone("Notes");
    ASSERT_TRUE(store_append_clone(root, work));
    // A snapshot holding only Work. If the replace below wrote such a stale list back, Notes would
    // disappear from the file.
    const std::vector<CloneInstance> read_earlier = load_clones(root).value();
    ASSERT_TRUE(store_append_clone(root, notes));  // "the other process"

    work.name = "Work Mail";
    // The record is found by id, so the new name doesn't hinder the match. The last argument is
    // the error to hand back if no record has that id.
    ASSERT_TRUE(store_replace_clone(root, work, CoreError::clone_not_matched(uuid_to_string(work.id))));
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"Work Mail", "Notes"}));
    EXPECT_EQ(read_earlier.size(), 1u);

    ASSERT_TRUE(record_clone_launch(root, notes.id));
    const auto removed = store_remove_clone(root, work.id, CoreError::clone_not_matched("gone"));
    ASSERT_TRUE(removed);
    // The removed record comes back as it was stored, with the name from the replace.
    EXPECT_EQ(removed->name, "Work Mail");
    const auto left = load_clones(root).value();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].launchCount, 1u) << "the recorded launch survives the delete";
}

TEST_F(StoreChange, AChangeWhoseRecordVanishedFailsWithTheCallersErrorAndWritesNothing) {
    const CloneInstance ghost = sample_clone("Ghost");
    write_file(root / "clones.json", "[ ]");
    const CoreError not_found = CoreError::clone_not_matched(uuid_to_string(ghost.id));
    // The error is built by the caller and must come back unchanged, which is why the whole
    // message is compared and not just the kind.
    const auto replaced = store_replace_clone(root, ghost, not_found);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(core_error_message(replaced.error()), core_error_message(not_found));
    const auto removed = store_remove_clone(root, ghost.id, not_found);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CoreErrorKind::CloneNotMatched);
    // The space between the brackets must survive: a change that failed may not even save the same
    // empty list again.
    EXPECT_EQ(read_file(root / "clones.json"), "[ ]");
}

TEST_F(StoreChange, ABrokenFileStopsTheChangeInsteadOfBeingOverwritten) {
    // Cut off in the middle of a record. Treating this as an empty list would let the append wipe
    // out whatever could still be recovered.
    write_file(root / "clones.json", "[ {\"id\": ");
    const auto appended = store_append_clone(root, sample_clone("Work"));
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().kind, CoreErrorKind::Json);
    EXPECT_EQ(read_file(root / "clones.json"), "[ {\"id\": ");
}

TEST_F(StoreChange, DeletingAClonePrunesGroupsOnlyWhenOneHeldIt) {
    const CloneInstance work = sample_clone("Work");
    const CloneInstance notes = sample_clone("Notes");
    ASSERT_TRUE(store_append_clone(root, work));
    ASSERT_TRUE(store_append_clone(root, notes));
    // Hand-written, so any rewrite would show as the stored layout.
    write_file(root / "groups.json", "[]");
    ASSERT_TRUE(store_remove_clone(root, notes.id, CoreError::clone_not_matched("notes")));
    EXPECT_EQ(read_file(root / "groups.json"), "[]");

    ASSERT_TRUE(store_append_clone(root, notes));
    // Work is listed twice, so pruning has to drop both entries: {work, notes, work} becomes
    // {notes}. The second group never held Work and must come through with its member intact.
    const CloneWorkspaceGroup both = sample_group("Both", {work.id, notes.id, work.id});
    const CloneWorkspaceGroup other = sample_group("Other", {notes.id});
    ASSERT_TRUE(store_put_group(root, both));
    ASSERT_TRUE(store_put_group(root, other));
    ASSERT_TRUE(store_remove_clone(root, work.id, CoreError::clone_not_matched("work")));
    const auto groups = load_groups(root).value();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].cloneIds, std::vector<Uuid>{notes.id});
    EXPECT_EQ(groups[1].cloneIds, std::vector<Uuid>{notes.id});

    // The clone is gone even when the groups cannot be read.
    write_file(root / "groups.json", "not json");
    ASSERT_TRUE(store_remove_clone(root, notes.id, CoreError::clone_not_matched("notes")));
    EXPECT_TRUE(load_clones(root).value().empty());
    EXPECT_EQ(read_file(root / "groups.json"), "not json");
}

TEST_F(StoreChange, GroupSaveReplacesInPlaceOrAppendsAndDeleteDropsEveryCopy) {
    CloneWorkspaceGroup first = sample_group("First", {});
    const CloneWorkspaceGroup second = sample_group("Second", {});
    ASSERT_TRUE(store_put_group(root, first));
    ASSERT_TRUE(store_put_group(root, second));
    first.name = "Renamed";
    // The same id with a new name takes over the old slot, so the list stays at two entries with
    // the renamed group still first.
    const auto saved = store_put_group(root, first);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[0].name, "Renamed");
    EXPECT_EQ(*saved, load_groups(root).value());

    const auto after_delete = store_remove_group(root, first.id);
    ASSERT_TRUE(after_delete);
    EXPECT_EQ(*after_delete, std::vector<CloneWorkspaceGroup>{second});
    // Deleting an id no group has still returns the list and is no error.
    EXPECT_EQ(store_remove_group(root, first.id).value(), std::vector<CloneWorkspaceGroup>{second});
}

// Unlike the clone list, settings are saved as one whole record, so nothing from the unreadable
// file is needed to write the new one.
TEST_F(StoreChange, SavingSettingsMendsABrokenFile) {
    write_file(root / "settings.json", "{ broken");
    CloneSettings settings = default_clone_settings();
    settings.language = "en";
    ASSERT_TRUE(store_replace_settings(root, settings));
    EXPECT_EQ(load_settings(root).value(), settings);
}

TEST_F(StoreChange, AKeptChangeLeavesTheFileAlone) {
    write_file(root / "clones.json", " [ ] ");
    // The callback sees the loaded list and decides whether it is written; Keep counts as success
    // but leaves the bytes alone.
    const auto result =
        change_clones(root, [](std::vector<CloneInstance>&) -> Result<StoreWrite> { return StoreWrite::Keep; });
    ASSERT_TRUE(result);
    EXPECT_EQ(read_file(root / "clones.json"), " [ ] ");
}

TEST_F(StoreChange, AHeldLockMakesAChangeFailAsBusyAfterItsWait) {
    // The lock file lives inside the data root, so the folders must exist before it can be taken.
    ASSERT_TRUE(store::create_data_folders(root));
    auto held = platform::lock_exclusive(root / "store.lock", 1000ms, 0600);
    ASSERT_TRUE(held);
    const auto started = std::chrono::steady_clock::now();
    const auto busy = store_append_clone(root, sample_clone("Work"), 150ms);
    ASSERT_FALSE(busy);
    // Only a lower bound is checked, since a loaded machine may take longer. Giving up before 150
    // ms would mean the wait was cut short.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_EQ(busy.error().kind, CoreErrorKind::Io);
    EXPECT_THAT(core_error_message(busy.error()), HasSubstr("the store is busy"));
    EXPECT_FALSE(fs::exists(root / "clones.json"));

    // A holder that lets go within the wait only delays the change.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        held->release();
    });
    // Uses the default wait, which has to outlast the 100 ms the releaser sleeps.
    const auto waited = store_append_clone(root, sample_clone("Work"));
    // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    releaser.join();
    ASSERT_TRUE(waited) << core_error_message(waited.error());
    EXPECT_EQ(stored_names(), std::vector<std::string>{"Work"});
    EXPECT_EQ(testing::mode_of(root / "store.lock"), 0600u);
}

TEST_F(StoreChange, ThreadsOfOneProcessExcludeEachOther) {
    ASSERT_TRUE(testing::store_clones(root, {sample_clone("Counter")}));
    const Uuid counter = load_clones(root).value()[0].id;
    constexpr int threads = 4;
    constexpr int rounds = 25;
    std::vector<std::thread> workers;
    // Shared by the workers, so it has to be atomic. A change that gives up waiting for the lock
    // counts as a failure too.
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int r = 0; r < rounds; ++r)
                if (!record_clone_launch(root, counter)) ++failures;
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads times 25 rounds gives 100. If two threads could load the same count, both would
    // save the same next value and the total would fall short.
    EXPECT_EQ(load_clones(root).value()[0].launchCount, static_cast<std::uint64_t>(threads * rounds));
}

}  // namespace
}  // namespace mirrovane
