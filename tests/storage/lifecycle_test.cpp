// A clone's life after creation: update and rebuild (rename, reset of a
// running clone, refusals), duplicates with and without data, and deletion
// with its groups, on a temporary home. The helper program fake_app plays
// the running clone.

#include "core/storage/clone_lifecycle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher/clone_process.h"
#include "core/launcher/pid_record.h"
#include "core/launcher/profile_folders.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/file_lock.h"
#include "core/platform/process.h"
#include "core/storage/clone_store.h"
#include "core/storage/create_clone.h"
#include "core/storage/doctor.h"
#include "core/storage/launch_record.h"
#include "core/storage/store_change.h"
#include "core/storage/store_files.h"
#include "core/storage/stored_clone_process.h"
#include "core/text/uuid.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"
#include "tests/storage/store_fixture.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::is_alive;
using testing::logged;
using testing::read_file;
using testing::write_file;

// Gives 0 when stat fails, so a missing file can't pass for an existing one. Tests compare the
// number before and after an operation: a save that renames a temporary over the target gives the
// path another inode, while a file left alone keeps its own.
std::uint64_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class LifecycleTest : public ::testing::Test {
protected:
    // Several refusal tests later use this folder as a witness: if it still exists, the home
    // folder was not wiped.
    void SetUp() override { fs::create_directories(desktop()); }

    // Runs before the fixture's members are destroyed, so helpers are signalled while their
    // temporary home still exists.
    void TearDown() override {
        for (std::uint32_t pid : started_) {
            // A test may have stopped its clone already, hence the check before the signal. The
            // wait that follows uses WNOHANG, so teardown can't hang on a process that has not
            // ended yet or is not a child of this one.
            if (is_alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
        }
    }

    fs::path root() const { return home.data_root(); }
    // The folders a removal keeps for `clone`, as the store's launches and
    // stops hand them over.
    launcher::KeptFolderSource kept_of(const CloneInstance& clone) const {
        return [root = root(), clone] { return store_kept_folders(root, clone); };
    }
    fs::path desktop() const { return home.home() / "Desktop"; }
    fs::path menu() const { return home.data_home() / "applications" / "Mirrovane"; }
    fs::path report() const { return home.root() / "report.txt"; }
    std::string clones_text() const { return read_file(root() / "clones.json"); }
    std::vector<CloneInstance> stored() const { return load_clones(root()).value(); }

    // A clone of the helper program, started without isolation unless asked
    // (an isolated one gets a temporary folder of its own).
    CloneInstance create(const std::string& name, std::optional<std::string> profile = std::nullopt,
                         bool isolated = false) {
        CloneCreateSpec request;
        request.kind = CloneKind::AppInstance;
        request.name = name;
        request.sourceAppPath = FAKE_APP_PATH;
        request.strategy = LaunchStrategy::NativeLaunch;
        request.isolateHomeAndKeyring = isolated;
        // Every clone made here reports to the same path, so a report alone does not tell which
        // clone wrote it; start() therefore removes the old one first.
        request.environmentVariables = {{"FAKE_APP_REPORT", report().string()}, {"FAKE_APP_MODE", "sleep"}};
        // With nullopt the request names no folder, and the choice of the profile's place is left
        // to create_clone.
        request.customProfileDirectory = std::move(profile);
        Result<CloneInstance> clone = create_clone(root(), request);
        if (!clone) {
            // ADD_FAILURE marks the test as failed but does not leave the function, and the ASSERT
            // macros can't be used in one that returns a value. The empty clone returned next lets
            // the test run on to its own assertions.
            ADD_FAILURE() << core_error_message(clone.error());
            return {};
        }
        return *clone;
    }

    // A clone of the helper program on a folder named by hand.
    static CloneCreateSpec request_on(const std::string& folder, bool ephemeral, std::string name = "Scratch") {
        CloneCreateSpec request;
        request.kind = CloneKind::AppInstance;
        request.name = std::move(name);
        request.sourceAppPath = FAKE_APP_PATH;
        request.eraseDataOnExit = ephemeral;
        request.customProfileDirectory = folder;
        return request;
    }

    // Starts the clone and returns the helper's pid once it reported.
    std::uint32_t start(const CloneInstance& clone) {
        fs::remove(report());
        const Result<RuntimeStatus> status = launch_stored_clone(root(), uuid_to_string(clone.id));
        if (!status || !status->pid) {
            ADD_FAILURE() << "the clone did not start";
            return 0;
        }
        started_.push_back(*status->pid);
        if (eventually([&] { return fs::exists(report()); })) return *status->pid;
        ADD_FAILURE() << "the helper wrote no report";
        return 0;
    }

    // A launch of the stored clone, as a shortcut starts it.
    bool launch_stored(const CloneInstance& clone) {
        const Result<void> launched =
            find_start_and_record(root(), uuid_to_string(clone.id), [&](const CloneInstance& found) -> Result<void> {
                TRY_ASSIGN(const RuntimeStatus status, launcher::launch_clone(found, kept_of(found)));
                started_.push_back(*status.pid);
                return {};
            });
        if (!launched) ADD_FAILURE() << core_error_message(launched.error());
        return launched.has_value();
    }

    // The short temporary folder a clone's program gets at its launch.
    fs::path short_temp(const CloneInstance& clone) const {
        // Uses the first eight hex digits of the id: for user id 1000 and a clone id beginning
        // 1a2b3c4d-, the folder is mv-1000/1a2b3c4d under the short temporary base.
        std::string id = uuid_to_string(clone.id);
        std::erase(id, '-');
        return home.short_temp_base() / ("mv-" + std::to_string(::getuid())) / id.substr(0, 8);
    }

    testing::TempHome home;
    std::vector<std::uint32_t> started_;
};

// The second clone is there to show that the update replaces the record at its own position
// instead of moving it to the end of the list.
TEST_F(LifecycleTest, ARenameMovesTheShortcutsAndAnUnchangedNameKeepsTheSentPath) {
    const CloneInstance work = create("Work");
    const CloneInstance other = create("Other");
    ASSERT_TRUE(fs::exists(menu() / "Work.desktop"));
    ASSERT_TRUE(fs::exists(desktop() / "Work.desktop"));

    CloneInstance edited = work;
    // The outer spaces are trimmed and the colon, which is replaced for the file name and the
    // stored name alike, becomes a hyphen: "  Play:Time " turns into "Play-Time".
    edited.name = "  Play:Time ";
    edited.notes = "renamed";
    const Result<CloneInstance> renamed = update_and_rebuild_clone(root(), edited, false);
    ASSERT_TRUE(renamed) << core_error_message(renamed.error());
    EXPECT_EQ(renamed->name, "Play-Time");
    EXPECT_EQ(renamed->shortcutPath, (menu() / "Play-Time.desktop").string());
    EXPECT_EQ(renamed->wmClassOrAumid, work.wmClassOrAumid) << "nothing derived is recomputed";
    EXPECT_FALSE(fs::exists(menu() / "Work.desktop"));
    EXPECT_FALSE(fs::exists(desktop() / "Work.desktop"));
    EXPECT_TRUE(fs::exists(menu() / "Play-Time.desktop"));
    EXPECT_TRUE(fs::exists(desktop() / "Play-Time.desktop"));
    EXPECT_EQ(stored(), (std::vector<CloneInstance>{*renamed, other})) << "stored in its place";

    CloneInstance kept = *renamed;
    // The name is the same as the stored one this time, so the path sent with the record is used
    // as it is. In the rename above, the path sent was still that of Work.desktop and was replaced
    // by one derived from the new name.
    kept.shortcutPath = (menu() / "Chosen.desktop").string();
    const Result<CloneInstance> same_name = update_and_rebuild_clone(root(), kept, false);
    ASSERT_TRUE(same_name);
    EXPECT_EQ(same_name->shortcutPath, (menu() / "Chosen.desktop").string());
    EXPECT_NE(read_file(menu() / "Chosen.desktop").find("Name=Play-Time"), std::string::npos);
}

TEST_F(LifecycleTest, AResetStopsTheRunningCloneAndStartsItsProfileAfresh) {
    const CloneInstance work = create("Work");
    const std::uint32_t pid = start(work);
    ASSERT_NE(pid, 0u);
    // Planted data outside the folder set that a fresh profile has; its disappearance is what
    // tells a wipe from a mere restart.
    write_file(fs::path(work.profileDirectoryPath) / "UserData/Default/History", "visited");
    // Removed beforehand so that finding the icon after the reset proves it was rendered again,
    // not just left in place.
    fs::remove(work.iconPngPath);

    const Result<CloneInstance> reset = update_and_rebuild_clone(root(), work, true);
    ASSERT_TRUE(reset) << core_error_message(reset.error());
    // Checked without polling: the process must be gone by the time the reset returns, since its
    // profile is wiped in the same call.
    EXPECT_FALSE(is_alive(pid));
    EXPECT_FALSE(launcher::read_runtime_status(work).isRunning);
    EXPECT_FALSE(fs::exists(fs::path(work.profileDirectoryPath) / "UserData/Default"));
    for (const fs::path& folder : launcher::profile_folder_set(work.profileDirectoryPath))
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(fs::exists(work.iconPngPath)) << "icons are rendered again";
}

// The program's temporary files live outside the profile, in a short folder
// of the clone's own: temporary, not profile data, so it goes wherever the
// clone's data or the clone goes, its claim with it.
TEST_F(LifecycleTest, AResetAndADeleteInBothFormsWipeTheShortTemporaryFolderAndItsClaim) {
    const CloneInstance reset = create("Reset", std::nullopt, true);
    const CloneInstance removed = create("Removed", std::nullopt, true);
    const CloneInstance kept = create("Kept", std::nullopt, true);
    for (const CloneInstance& clone : {reset, removed, kept}) {
        ASSERT_NE(start(clone), 0u);
        write_file(short_temp(clone) / "socket-dir/lock", "in use");
    }
    const auto claim = [](const fs::path& folder) { return fs::path(folder.string() + ".owner"); };
    ASSERT_TRUE(fs::exists(claim(short_temp(kept))));

    ASSERT_TRUE(update_and_rebuild_clone(root(), reset, true));
    EXPECT_FALSE(fs::exists(short_temp(reset)));
    ASSERT_TRUE(delete_clone(root(), removed.id, true));
    EXPECT_FALSE(fs::exists(short_temp(removed)));
    EXPECT_FALSE(fs::exists(claim(short_temp(removed))));
    ASSERT_TRUE(delete_clone(root(), kept.id, false));
    EXPECT_FALSE(fs::exists(short_temp(kept)));
    EXPECT_FALSE(fs::exists(claim(short_temp(kept)))) << "the name is free for another clone";
    EXPECT_TRUE(fs::exists(kept.profileDirectoryPath)) << "the profile itself stays";

    // The reset clone's next launch claims its name afresh.
    ASSERT_NE(start(reset), 0u);
    EXPECT_TRUE(fs::is_directory(short_temp(reset)));
    EXPECT_TRUE(stop_stored_clone(root(), reset));
}

// A stop never signals the program itself, so a record carrying this test's
// own identity plays a clone that outlives its stop.
void record_unstoppable_process(const CloneInstance& clone) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    // Despite its name, the variable holds the snapshot of this test process, not of pid 1. The
    // real start time goes into the record because a pid can be reused, and only pid and start
    // time together identify a process.
    const auto init = platform::process_snapshot(self);
    ASSERT_TRUE(init);
    launcher::PidRecord record;
    record.pid = self;
    record.startedAt = Timestamp{init->started.seconds, init->started.nanoseconds};
    record.profilePath = clone.profileDirectoryPath;
    record.executable = clone.sourceAppPath;
    fs::create_directories(launcher::pid_record_path(clone).parent_path());
    write_file(launcher::pid_record_path(clone), launcher::pid_record_to_json(record));
    // Confirms that the planted record is taken for a running clone, so that the refusals tested
    // afterwards come from the failed stop. A failed ASSERT here leaves this helper only, not the
    // test that called it.
    ASSERT_TRUE(launcher::read_runtime_status(clone).isRunning);
}

// No helper is started; the planted record makes the clone look alive. Both operations must try
// the stop before they touch any data, or a live program would lose files it is using.
TEST_F(LifecycleTest, ACloneThatCannotBeStoppedKeepsItsDataOnResetAndDelete) {
    const CloneInstance work = create("Work");
    record_unstoppable_process(work);
    const fs::path history = fs::path(work.profileDirectoryPath) / "UserData/Default/History";
    write_file(history, "visited");
    const std::string before = clones_text();

    const Result<CloneInstance> reset = update_and_rebuild_clone(root(), work, true);
    ASSERT_FALSE(reset);
    EXPECT_EQ(core_error_message(reset.error()),
              "Operation failed: Clone 'Work' is still running and could not be stopped");
    const Result<StorageBreakdown> deleted = delete_clone(root(), work.id, true);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind, CoreErrorKind::OperationFailed);

    EXPECT_EQ(read_file(history), "visited");
    EXPECT_EQ(clones_text(), before);
    // A delete removes icons too, so an icon that is still there shows that the failed stop ended
    // the delete before its first removal.
    EXPECT_TRUE(fs::exists(work.iconPngPath));
}

// Every pid the clone's record tracks.
std::set<std::uint32_t> tracked_pids(const CloneInstance& clone) {
    const auto record = launcher::pid_record_from_json(read_file(launcher::pid_record_path(clone)));
    if (!record) return {};
    std::set<std::uint32_t> pids{record->pid};
    for (const launcher::TrackedProcess& earlier : record->earlierProcesses) pids.insert(earlier.pid);
    return pids;
}

// A launch from a shortcut that comes while a reset or a delete with data is
// stopping the clone: the data goes before the launch may start anything, so
// the launch starts afresh on the new folders, tracked, or finds the clone
// deleted and starts nothing. The program ignores SIGTERM, so the stop
// surely still runs when the launch comes. A normal clone and an ephemeral
// one (whose launch wipes its data first) alike.
TEST_F(LifecycleTest, ALaunchDuringAResetOrADeleteStartsAfreshOrNotAtAll) {
    struct Case {
        const char* name;
        bool reset;
        bool ephemeral;
    };
    for (const Case& each : {Case{"Reset", true, false}, Case{"ResetEphemeral", true, true},
                             Case{"Deleted", false, false}, Case{"DeletedEphemeral", false, true}}) {
        SCOPED_TRACE(each.name);
        const fs::path log = home.root() / (std::string(each.name) + ".log");
        CloneInstance clone = create(each.name);
        clone.environmentVariables.push_back({"FAKE_APP_LOG", log.string()});
        clone.environmentVariables.push_back({"FAKE_APP_ON_TERM", "ignore"});
        clone.eraseDataOnExit = each.ephemeral;
        const Result<CloneInstance> stubborn = update_and_rebuild_clone(root(), clone, false);
        ASSERT_TRUE(stubborn) << core_error_message(stubborn.error());
        clone = *stubborn;
        const std::uint32_t first = start(clone);
        ASSERT_TRUE(eventually([&] { return logged(log, "start").size() == 1; }));

        Result<void> removed;
        std::thread removal([&] {
            const auto failure = [](const CoreError& error) -> Result<void> { return unexpected(error); };
            if (each.reset) {
                if (auto reset = update_and_rebuild_clone(root(), clone, true); !reset)
                    removed = failure(reset.error());
            } else if (auto deleted = delete_clone(root(), clone.id, true); !deleted) {
                removed = failure(deleted.error());
            }
        });
        const bool asked = eventually([&] { return !logged(log, "term").empty(); });
        std::optional<std::uint32_t> second;
        const Result<RuntimeStatus> launched = launch_stored_clone(root(), uuid_to_string(clone.id));
        if (launched) {
            second = launched->pid;
            started_.push_back(*launched->pid);
        }
        removal.join();
        ASSERT_TRUE(asked) << "the stop asked the program to end";
        ASSERT_TRUE(removed) << core_error_message(removed.error());
        EXPECT_FALSE(is_alive(first));
        // Every process of the clone that lives is tracked.
        const auto living = [&] {
            std::set<std::uint32_t> pids;
            for (const std::uint32_t pid : logged(log, "start"))
                if (is_alive(pid)) pids.insert(pid);
            return pids;
        };

        if (each.reset) {
            ASSERT_TRUE(launched) << core_error_message(launched.error());
            ASSERT_TRUE(second);
            EXPECT_TRUE(is_alive(*second));
            EXPECT_FALSE(testing::works_in_removed_folder(*second)) << "the reset's wipe came before the start";
            EXPECT_EQ(tracked_pids(clone), std::set<std::uint32_t>{*second});
            EXPECT_TRUE(eventually([&] { return logged(log, "start").size() == 2; }));
            EXPECT_EQ(living(), tracked_pids(clone));
            for (const fs::path& folder : launcher::profile_folder_set(clone.profileDirectoryPath))
                EXPECT_TRUE(fs::is_directory(folder)) << folder;
        } else {
            ASSERT_FALSE(launched) << "started " << second.value_or(0) << " for a deleted clone";
            EXPECT_EQ(launched.error().kind, CoreErrorKind::CloneNotMatched);
            EXPECT_FALSE(fs::exists(clone.profileDirectoryPath)) << "no launch made it again";
            EXPECT_FALSE(fs::exists(launcher::pid_record_path(clone)));
            EXPECT_FALSE(find_clone(root(), uuid_to_string(clone.id)));
            EXPECT_TRUE(living().empty());
        }
    }
}

// A delete run to its end by a process that then ends: a launch of the
// clone read before the delete (as a shortcut's launch reads it without the
// store's lock) still finds it deleted, though the mark's writer is gone.
TEST_F(LifecycleTest, ACompletedDeleteKeepsALaunchReadBeforeItFromStarting) {
    const CloneInstance work = create("Work");
    const pid_t deleting = ::fork();
    ASSERT_GE(deleting, 0);
    if (deleting == 0) ::_exit(delete_clone(root(), work.id, true) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(deleting, &status, 0), deleting);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the delete failed";

    const Result<RuntimeStatus> launched = launcher::launch_clone(work, kept_of(work));
    if (launched) started_.push_back(*launched->pid);
    ASSERT_FALSE(launched) << "started a deleted clone";
    EXPECT_EQ(launched.error().kind, CoreErrorKind::CloneNotMatched);
    EXPECT_FALSE(fs::exists(work.profileDirectoryPath)) << "the launch made the deleted clone's folder again";
}

// A delete killed after it marked the clone, while it waits for the store's
// lock: the clone is still stored, and launches. While the delete runs, its
// mark keeps a launch of the clone it read before from starting anything.
TEST_F(LifecycleTest, ADeleteKilledWhileItWaitsForTheStoreLeavesTheCloneLaunchable) {
    const CloneInstance work = create("Work");
    auto store_held = platform::lock_exclusive(root() / store::lock_file_name, 0ms, store::store_file_mode);
    ASSERT_TRUE(store_held);
    const pid_t deleting = ::fork();
    ASSERT_GE(deleting, 0);
    if (deleting == 0) {
        (void)delete_clone(root(), work.id, true);
        ::_exit(0);
    }
    const fs::path mark = launcher::pid_record_path(work).parent_path() / (uuid_to_string(work.id) + ".deleted");
    const bool marked = eventually([&] { return fs::exists(mark); });
    const Result<RuntimeStatus> during = launcher::launch_clone(work, kept_of(work));
    ::kill(deleting, SIGKILL);
    ::waitpid(deleting, nullptr, 0);
    store_held->release();
    if (during) started_.push_back(*during->pid);
    ASSERT_TRUE(marked);
    ASSERT_FALSE(during) << "started while the delete ran";
    EXPECT_EQ(during.error().kind, CoreErrorKind::CloneNotMatched);

    EXPECT_TRUE(launch_stored(work)) << "the killed delete stranded its clone";
    EXPECT_TRUE(launcher::read_runtime_status(work).isRunning);
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_TRUE(delete_clone(root(), work.id, true)) << "a delete run to its end";
    EXPECT_FALSE(find_clone(root(), uuid_to_string(work.id)));
}

// Deletes killed at moments spread over their run: each clone is then gone
// from the list, or listed and launched.
TEST_F(LifecycleTest, ADeleteKilledAtAnyMomentLeavesItsCloneGoneOrLaunchable) {
    // A delete in a process of its own, killed `after` in unless it ended
    // first; returns how long it ran.
    const auto delete_killed = [&](const CloneInstance& clone, std::chrono::microseconds after) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t deleting = ::fork();
        if (deleting == 0) {
            (void)delete_clone(root(), clone.id, true);
            ::_exit(0);
        }
        while (::waitpid(deleting, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - started >= after) {
                ::kill(deleting, SIGKILL);
                ::waitpid(deleting, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(50us);
        }
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    };
    const std::chrono::microseconds whole = delete_killed(create("Timed"), 10s);
    ASSERT_FALSE(find_clone(root(), "Timed"));

    constexpr int rounds = 30;
    int stored = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CloneInstance work = create("Work " + std::to_string(round));
        delete_killed(work, whole * round / rounds);
        if (!find_clone(root(), uuid_to_string(work.id))) continue;
        ++stored;
        EXPECT_TRUE(launch_stored(work)) << "the killed delete stranded its clone";
        EXPECT_TRUE(launcher::stop_clone(work, kept_of(work)));
    }
    EXPECT_GT(stored, 0) << "no delete was killed before its end";
}

// A launch that waits for the clone's lock, held here by a stop's step,
// leaves the store free meanwhile: another writer's change goes through at
// once, and the launch, once it starts, records itself in the list as that
// change left it.
TEST_F(LifecycleTest, ALaunchWaitingForTheClonesLockHoldsNoOtherWriterUp) {
    const CloneInstance work = create("Work");
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool let_go = false;
    std::thread holder([&] {
        ignore_failure(stop_stored_clone_then(root(), work,
                                              [&]() -> Result<void> {
                                                  std::unique_lock lock(mutex);
                                                  holding = true;
                                                  changed.notify_all();
                                                  changed.wait(lock, [&] { return let_go; });
                                                  return {};
                                              }),
                       "the step only holds the lock");
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    std::atomic<bool> starting = false;
    std::atomic<bool> launch_returned = false;
    Result<void> launched;
    std::optional<std::uint32_t> pid;
    std::thread launch([&] {
        launched =
            find_start_and_record(root(), uuid_to_string(work.id), [&](const CloneInstance& found) -> Result<void> {
                starting = true;
                TRY_ASSIGN(const RuntimeStatus status, launcher::launch_clone(found, {}));
                pid = status.pid;
                return {};
            });
        launch_returned = true;
    });
    EXPECT_TRUE(eventually([&] { return starting.load(); }));
    const CloneInstance other = testing::sample_clone("Other");
    const Result<void> appended = store_append_clone(root(), other, std::chrono::milliseconds(500));
    EXPECT_TRUE(appended) << core_error_message(appended.error());
    EXPECT_FALSE(launch_returned) << "the launch still waits for the clone's lock";
    {
        const std::lock_guard lock(mutex);
        let_go = true;
        changed.notify_all();
    }
    holder.join();
    launch.join();
    if (pid) started_.push_back(*pid);
    ASSERT_TRUE(launched) << core_error_message(launched.error());
    const std::vector<CloneInstance> listed = stored();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].launchCount, 1u);
    EXPECT_EQ(listed[1].id, other.id);
    EXPECT_TRUE(stop_stored_clone(root(), work));
}

// Every launch and stop of a stored clone keeps the folders only the store
// knows: another clone's profile folder inside an ephemeral clone's is not
// wiped with it, whichever way the stop or the launch comes.
TEST_F(LifecycleTest, EveryLaunchAndStopOfAStoredCloneKeepsAnotherClonesFolder) {
    CloneInstance outer = create("Outer");
    outer.eraseDataOnExit = true;
    const Result<CloneInstance> ephemeral = update_and_rebuild_clone(root(), outer, false);
    ASSERT_TRUE(ephemeral) << core_error_message(ephemeral.error());
    outer = *ephemeral;
    const fs::path inner_folder = fs::path(outer.profileDirectoryPath) / "Inner";
    const auto make_inner = [&] {
        const CloneInstance inner = create("Inner", inner_folder.string());
        write_file(inner_folder / "UserData" / "data", "inner's");
        return inner;
    };
    struct Stop {
        const char* name;
        std::function<bool()> stop;
    };
    const std::vector<Stop> stops{
        {"stop", [&] { return stop_stored_clone(root(), outer); }},
        {"stop all", [&]() -> bool { return stop_stored_clones(root(), std::span(&outer, 1)).front(); }},
        {"stop, then a step",
         [&] { return static_cast<bool>(stop_stored_clone_then(root(), outer, []() -> Result<void> { return {}; })); }},
    };
    for (const Stop& each : stops) {
        SCOPED_TRACE(each.name);
        ASSERT_NE(start(outer), 0u);
        const CloneInstance inner = make_inner();
        EXPECT_TRUE(each.stop());
        EXPECT_FALSE(launcher::read_runtime_status(outer).isRunning);
        EXPECT_EQ(read_file(inner_folder / "UserData" / "data"), "inner's");
        // A folder inside another clone's is never removed with its clone.
        ASSERT_TRUE(delete_clone(root(), inner.id, false));
        fs::remove_all(inner_folder);
    }
    make_inner();
    const Result<RuntimeStatus> refused = launch_stored_clone(root(), uuid_to_string(outer.id));
    ASSERT_FALSE(refused);
    EXPECT_NE(core_error_message(refused.error()).find("the profile folder of clone 'Inner'"), std::string::npos)
        << core_error_message(refused.error());
    EXPECT_EQ(read_file(inner_folder / "UserData" / "data"), "inner's");
    EXPECT_FALSE(launcher::read_runtime_status(outer).isRunning);
}

TEST_F(LifecycleTest, AnUpdateKeepsALaunchRecordedWhileThePageEdited) {
    const CloneInstance work = create("Work");
    CloneInstance edited = work;  // what the page holds, from before the launch
    edited.notes = "edited";
    // The launch reaches the store after the page took its copy, so the edited record is now
    // stale: the store counts one launch that the copy doesn't know of.
    ASSERT_TRUE(record_clone_launch(root(), work.id));

    const Result<CloneInstance> updated = update_and_rebuild_clone(root(), edited, false);
    ASSERT_TRUE(updated) << core_error_message(updated.error());
    // The launch count and time come from the stored record and the notes from the edited one.
    // Saving the page's copy as a whole would set the count back and lose the launch.
    EXPECT_EQ(updated->launchCount, 1u);
    EXPECT_TRUE(updated->lastLaunchedAt);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].notes, "edited");
    EXPECT_EQ(stored()[0].launchCount, 1u);
    EXPECT_EQ(stored()[0].lastLaunchedAt, updated->lastLaunchedAt);
}

TEST_F(LifecycleTest, RefusedUpdatesLeaveClonesJsonAsItWas) {
    const CloneInstance work = create("Work");
    CloneInstance unsafe = work;
    unsafe.profileDirectoryPath = home.home().string();
    CloneInstance web = work;
    web.kind = CloneKind::WebApp;
    web.webUrl = "ftp://files.example.org";
    CloneInstance unknown = work;
    unknown.id = uuid_v4();

    struct Case {
        const char* what;
        CloneInstance edited;
        bool reset;
        CoreErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases{
        {"a record that is not stored", unknown, false, CoreErrorKind::CloneNotMatched, uuid_to_string(unknown.id)},
        {"an invalid web address", web, false, CoreErrorKind::InvalidWebUrl, "ftp://files.example.org"},
        {"a move onto the home folder", unsafe, true, CoreErrorKind::OperationFailed,
         "Profile folder '" + home.home().string() + "' was refused: it is the home folder or a folder above it (" +
             home.home().string() + ")"},
    };
    const std::string before = clones_text();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Result<CloneInstance> updated = update_and_rebuild_clone(root(), row.edited, row.reset);
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error().kind, row.kind);
        EXPECT_EQ(updated.error().text, row.text);
        EXPECT_EQ(clones_text(), before);
    }
    // A folder stored so before is never removed by a reset.
    ASSERT_TRUE(store_replace_clone(root(), unsafe, CoreError::clone_not_matched("")));
    const std::string stored_unsafe = clones_text();
    const Result<CloneInstance> reset = update_and_rebuild_clone(root(), unsafe, true);
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().kind, CoreErrorKind::UnsafePathOperation);
    EXPECT_EQ(reset.error().text, home.home().string());
    EXPECT_EQ(clones_text(), stored_unsafe);
    EXPECT_TRUE(fs::is_directory(home.home() / "Desktop"));
}

TEST_F(LifecycleTest, ADuplicateRequestCopiesTheSourceWithItsOwnNameBadgeAndDefaults) {
    // This source is never stored: duplicate_request works from the record and the settings it is
    // given, so the test needs no clone on disk.
    CloneInstance source;
    source.name = "Work";
    source.kind = CloneKind::AppInstance;
    source.sourceAppName = "Tool";
    source.sourceAppPath = "/opt/tool/tool";
    source.strategy = LaunchStrategy::GeckoProfile;
    source.notes = "notes";
    CloneSettings settings = default_clone_settings();
    settings.defaultAddToDockOrTaskbar = false;
    settings.defaultCreateDesktopShortcut = false;

    // A "2" is appended and the badge is held to seven characters, dropping the last one to make
    // room: "Work" becomes "Work2", but "ABCDEFG" becomes "ABCDEF2". An empty badge stays empty.
    // The accented row is seven characters but fourteen bytes in UTF-8, so it fails if the limit
    // is counted in bytes.
    const std::vector<std::pair<std::string, std::string>> badges{
        {"2", "22"}, {"ABCDEFG", "ABCDEF2"}, {"", ""}, {"çğüşöıé", "çğüşöı2"}, {"Work", "Work2"}};
    for (const auto& [badge, expected] : badges) {
        source.iconStyle.badgeText = badge;
        const CloneCreateSpec request = duplicate_request(source, settings);
        EXPECT_EQ(request.iconStyle.badgeText, expected) << badge;
        EXPECT_EQ(request.name, "Work (Copy)");
        EXPECT_EQ(request.sourceAppName, "Tool");
        EXPECT_EQ(request.strategy, LaunchStrategy::GeckoProfile);
        // The source's folder must not be carried over, or two clones would share one profile.
        EXPECT_EQ(request.customProfileDirectory, std::nullopt);
        EXPECT_FALSE(request.addToDockOrTaskbar);
        EXPECT_FALSE(request.createDesktopShortcut);
        EXPECT_EQ(request.notes, "notes");
    }
}

TEST_F(LifecycleTest, DuplicatingWithDataCopiesTheProfileWithoutLocksIntoAFreshDefaultFolder) {
    // The source sits in a folder of its own choosing, so a copy found under the default root
    // can't have inherited its place.
    const CloneInstance work = create("Work", (home.root() / "own profile").string());
    const fs::path profile(work.profileDirectoryPath);
    write_file(profile / "UserData/Default/Preferences", "{\"theme\":1}");
    // The link's target does not exist, much like a browser's lock, which is a link whose text
    // names host and process.
    fs::create_symlink("host-1", profile / "UserData/SingletonLock");

    const Result<CloneInstance> copy = duplicate_clone_record(root(), work.id, true);
    ASSERT_TRUE(copy) << core_error_message(copy.error());
    EXPECT_NE(copy->id, work.id);
    EXPECT_EQ(copy->name, "Work (Copy)");
    EXPECT_EQ(copy->sourceAppId, "work-copy");
    EXPECT_NE(copy->wmClassOrAumid, work.wmClassOrAumid);
    EXPECT_EQ(fs::path(copy->profileDirectoryPath).parent_path(), home.home() / "MirrovaneData");
    EXPECT_EQ(read_file(fs::path(copy->profileDirectoryPath) / "UserData/Default/Preferences"), "{\"theme\":1}");
    // symlink_status looks at the link itself. A plain exists would follow it, find no target and
    // answer false even if the lock had been copied.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(copy->profileDirectoryPath) / "UserData/SingletonLock")));
    EXPECT_EQ(stored(), (std::vector<CloneInstance>{work, *copy}));

    // Without a profile folder to copy the duplicate is made all the same.
    fs::remove_all(profile);
    // Asks for data although the folder is gone. The count of three below is the source, the first
    // copy and this one.
    const Result<CloneInstance> bare = duplicate_clone_record(root(), work.id, true);
    ASSERT_TRUE(bare) << core_error_message(bare.error());
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(LifecycleTest, FailedDuplicatesStoreNothing) {
    CloneInstance web = create("Mail");
    web.kind = CloneKind::WebApp;
    web.webUrl = std::nullopt;
    // Stored directly to get a web clone without an address into the list; the duplicate must then
    // be refused while its request is checked, before anything is saved.
    ASSERT_TRUE(testing::store_clones(root(), {web}));
    const std::string before = clones_text();

    const Result<CloneInstance> no_address = duplicate_clone_record(root(), web.id, false);
    ASSERT_FALSE(no_address);
    EXPECT_EQ(no_address.error().kind, CoreErrorKind::InvalidWebUrl);
    const Uuid unknown = uuid_v4();
    const Result<CloneInstance> missing = duplicate_clone_record(root(), unknown, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CoreErrorKind::CloneNotMatched);
    EXPECT_EQ(clones_text(), before);
}

TEST_F(LifecycleTest, DeletingRemovesTheCloneEverywhereAndAnswersItsSizeBeforeRemoval) {
    const CloneInstance work = create("Work");
    const CloneInstance other = create("Other");
    write_file(fs::path(work.profileDirectoryPath) / "UserData/data", std::string(1000, 'd'));
    write_file(fs::path(other.profileDirectoryPath) / "UserData/data", "kept");
    // The clone is listed twice on purpose: {work, other, work} must become {other}, so a removal
    // that stops at the first match fails. The second group loses its only member and must remain,
    // empty.
    CloneWorkspaceGroup morning{uuid_v4(), "Morning", "#112233", {work.id, other.id, work.id}, 0, Timestamp{}};
    CloneWorkspaceGroup evening{uuid_v4(), "Evening", "#445566", {work.id}, 0, Timestamp{}};
    ASSERT_TRUE(testing::store_groups(root(), {morning, evening}));
    const std::uint64_t groups_before = inode_of(root() / "groups.json");

    const Result<StorageBreakdown> removed = delete_clone(root(), work.id, true);
    ASSERT_TRUE(removed) << core_error_message(removed.error());
    EXPECT_TRUE(removed->profileExists);
    // The file written above is the only content counted, 1000 bytes. The sizes must be measured
    // before the removal, since nothing is left to measure afterwards.
    EXPECT_EQ(removed->profileDataBytes, 1000u);
    EXPECT_GT(removed->iconBytes, 0u);
    EXPECT_TRUE(removed->shortcutExists);
    EXPECT_FALSE(fs::exists(work.profileDirectoryPath));
    EXPECT_FALSE(fs::exists(work.iconPngPath));
    EXPECT_FALSE(fs::exists(work.iconIcoPath));
    EXPECT_FALSE(fs::exists(work.shortcutPath));
    EXPECT_FALSE(fs::exists(desktop() / "Work.desktop"));
    EXPECT_EQ(stored(), std::vector<CloneInstance>{other});
    const auto groups = load_groups(root()).value();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].cloneIds, std::vector<Uuid>{other.id});
    EXPECT_TRUE(groups[1].cloneIds.empty());
    EXPECT_NE(inode_of(root() / "groups.json"), groups_before) << "rewritten once it changed";

    // A clone in no group: groups.json is not even rewritten. Its data stays.
    const std::uint64_t groups_now = inode_of(root() / "groups.json");
    ASSERT_TRUE(
        testing::store_groups(root(), {CloneWorkspaceGroup{uuid_v4(), "Empty", "#000000", {}, 0, Timestamp{}}}));
    const std::uint64_t unrelated = inode_of(root() / "groups.json");
    // Shows that saving the groups does change the inode here; without this, the equality checked
    // after the delete would prove nothing.
    ASSERT_NE(unrelated, groups_now);
    const std::string groups_text = read_file(root() / "groups.json");
    ASSERT_TRUE(delete_clone(root(), other.id, false));
    // The inode is compared as well as the text, because a needless save would write the same text
    // and go unnoticed.
    EXPECT_EQ(inode_of(root() / "groups.json"), unrelated);
    EXPECT_EQ(read_file(root() / "groups.json"), groups_text);
    EXPECT_EQ(read_file(fs::path(other.profileDirectoryPath) / "UserData/data"), "kept");
    EXPECT_TRUE(stored().empty());
}

TEST_F(LifecycleTest, ARefusedProfileRemovalKeepsTheCloneListedWithClonesJsonUnchanged) {
    CloneInstance work = create("Work");
    // Points the record at the home folder itself, a path that a removal with data must refuse.
    work.profileDirectoryPath = home.home().string();
    ASSERT_TRUE(testing::store_clones(root(), {work}));
    const std::string before = clones_text();

    const Result<StorageBreakdown> refused = delete_clone(root(), work.id, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, CoreErrorKind::UnsafePathOperation);
    EXPECT_EQ(clones_text(), before);
    EXPECT_TRUE(fs::is_directory(home.home() / "Desktop")) << "the home is untouched";
    // Shows the order of a delete: shortcuts and icons go first, then the profile, and the record
    // leaves the list last. A refusal in between therefore keeps the clone listed, with its folder
    // still known.
    EXPECT_FALSE(fs::exists(work.shortcutPath)) << "steps before the refusal stay done";
    EXPECT_FALSE(fs::exists(work.iconPngPath));

    const Result<StorageBreakdown> unknown = delete_clone(root(), uuid_v4(), false);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, CoreErrorKind::CloneNotMatched);
    EXPECT_EQ(clones_text(), before);
}

// Two clones whose names clean to the same text (an import of a backup on
// the same machine makes them): each has an entry of its own, and deleting
// or renaming one never takes the other's.
TEST_F(LifecycleTest, ClonesWhoseNamesCleanAlikeEachKeepTheirOwnEntries) {
    const CloneInstance first = create("Work");
    const CloneInstance second = create("  Work ");
    // The name "Work.desktop" is taken by the first clone, so the second gets the first eight
    // characters of its id added: an id beginning 1a2b3c4d gives "Work-1a2b3c4d.desktop".
    const std::string marked = "Work-" + uuid_to_string(second.id).substr(0, 8) + ".desktop";
    ASSERT_EQ(second.name, first.name);
    EXPECT_EQ(first.shortcutPath, (menu() / "Work.desktop").string());
    EXPECT_EQ(second.shortcutPath, (menu() / marked).string());
    EXPECT_TRUE(launcher::shortcut_belongs_to(menu() / "Work.desktop", first));
    EXPECT_TRUE(launcher::shortcut_belongs_to(desktop() / "Work.desktop", first));
    EXPECT_TRUE(launcher::shortcut_belongs_to(desktop() / marked, second));
    EXPECT_TRUE(run_doctor_checks(stored()).empty());

    // Both clones have the same stored name, so a delete that found its entries by name alone
    // would take the first clone's files here.
    ASSERT_TRUE(delete_clone(root(), second.id, true));
    EXPECT_FALSE(fs::exists(menu() / marked));
    EXPECT_FALSE(fs::exists(desktop() / marked));
    EXPECT_TRUE(launcher::shortcut_belongs_to(menu() / "Work.desktop", first));
    EXPECT_TRUE(launcher::shortcut_belongs_to(desktop() / "Work.desktop", first));

    // Created while the first clone still holds "Work.desktop", so it gets a marked name as well.
    // The rename that follows frees the plain name, yet must leave the marked entries alone.
    const CloneInstance third = create("Work");
    const std::string third_marked = "Work-" + uuid_to_string(third.id).substr(0, 8) + ".desktop";
    CloneInstance renamed = first;
    renamed.name = "Play";
    ASSERT_TRUE(update_and_rebuild_clone(root(), renamed, false));
    EXPECT_FALSE(fs::exists(menu() / "Work.desktop"));
    EXPECT_TRUE(launcher::shortcut_belongs_to(menu() / third_marked, third));
    EXPECT_TRUE(launcher::shortcut_belongs_to(desktop() / third_marked, third));
    EXPECT_TRUE(run_doctor_checks(stored()).empty());

    // A record that names another clone's entry (both wrote one file before)
    // is told so by the doctor, leaves that entry alone when it goes, and is
    // given an entry of its own by a rebuild.
    CloneInstance sharing = third;
    // After the rename above, "Play.desktop" belongs to the first clone. The third clone's own
    // marked entry is still on disk; just its record no longer names it.
    sharing.shortcutPath = (menu() / "Play.desktop").string();
    ASSERT_TRUE(store_replace_clone(root(), sharing, CoreError::clone_not_matched("")));
    const std::string play = read_file(menu() / "Play.desktop");
    const auto issues = run_doctor_checks(stored());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].cloneId, third.id);
    // The file at that path exists, but it belongs to another clone, so for this one the shortcut
    // counts as missing.
    EXPECT_EQ(issues[0].message, "Launcher shortcut missing: " + sharing.shortcutPath);
    const Result<CloneInstance> rebuilt = update_and_rebuild_clone(root(), sharing, false);
    ASSERT_TRUE(rebuilt) << core_error_message(rebuilt.error());
    // An unchanged name normally keeps the path sent with the record. Here that path is another
    // clone's entry, so the rebuild goes back to the marked name.
    EXPECT_EQ(rebuilt->shortcutPath, (menu() / third_marked).string());
    EXPECT_EQ(read_file(menu() / "Play.desktop"), play);
    // The rebuild corrected the record, so the shared path is stored again to test the delete with
    // it. The delete must spare "Play.desktop" and still remove the marked entry that the record
    // does not name.
    ASSERT_TRUE(store_replace_clone(root(), sharing, CoreError::clone_not_matched("")));
    ASSERT_TRUE(delete_clone(root(), third.id, true));
    EXPECT_EQ(read_file(menu() / "Play.desktop"), play);
    EXPECT_FALSE(fs::exists(menu() / third_marked));
    EXPECT_TRUE(run_doctor_checks(stored()).empty());
}

// File names are cut to fit; the stored name is not, and a name whose
// control characters no entry can hold still makes its clone.
TEST_F(LifecycleTest, LongNamesAndControlCharactersCreateAndDeleteWithoutLeftovers) {
    std::string emoji;
    // Each emoji takes four bytes, so the name is 62 * 4 = 248 bytes long. With ".desktop" it
    // comes to 256, one more than the 255 bytes a file name may have on Linux.
    for (int index = 0; index < 62; ++index) emoji += "\xF0\x9F\x98\x80";
    for (const std::string& name : {emoji, std::string("Ring\aBell")}) {
        SCOPED_TRACE(name);
        const CloneInstance clone = create(name);
        ASSERT_EQ(clone.name, name);
        EXPECT_EQ(stored().back().name, name);
        EXPECT_LE(fs::path(clone.profileDirectoryPath).filename().string().size(), 255u);
        EXPECT_TRUE(fs::is_directory(fs::path(clone.profileDirectoryPath) / "UserData"));
        ASSERT_TRUE(fs::exists(clone.shortcutPath));
        EXPECT_TRUE(launcher::shortcut_belongs_to(desktop() / fs::path(clone.shortcutPath).filename(), clone));
        EXPECT_EQ(read_file(clone.shortcutPath).find('\a'), std::string::npos);

        ASSERT_TRUE(delete_clone(root(), clone.id, true));
        // The folders can be checked for being empty because the clone is deleted within each
        // round; a leftover under a shortened name would show up here without the test having to
        // know that name.
        EXPECT_TRUE(fs::is_empty(menu()));
        EXPECT_TRUE(fs::is_empty(desktop()));
        EXPECT_TRUE(fs::is_empty(root() / "Icons"));
        EXPECT_TRUE(fs::is_empty(default_profiles_root()));
    }
}

// Deleting or resetting with data never removes a folder that is or holds
// the store, the menu entries, a profiles root or another clone's data; the
// clone stays listed and the folder stays whole.
TEST_F(LifecycleTest, ProfileRemovalRefusesFoldersHoldingTheStoreOrAnotherClonesData) {
    CloneSettings settings;
    settings.defaultProfilesRoot = (home.root() / "chosen" / "profiles").string();
    ASSERT_TRUE(store_replace_settings(root(), settings));
    fs::create_directories(settings.defaultProfilesRoot);
    const CloneInstance other = create("Other", (home.root() / "shared" / "Other").string());
    fs::create_directories(home.root() / "links");
    fs::create_directory_symlink(home.home() / ".local", home.root() / "links" / "local");
    fs::create_directory_symlink(home.root() / "shared", home.root() / "links" / "shared");

    struct Case {
        fs::path folder;
        std::string holds;
    };
    const std::vector<Case> cases{
        {home.data_home(), "the data root"},
        {home.root() / "links" / "local" / "share", "the data root"},  // the same folder through a link
        {root() / "Icons", "the icons folder"},
        {menu(), "the launcher-entry folder"},
        {menu().parent_path(), "the launcher-entry folder"},
        {home.root() / "chosen", "the profiles root set in settings"},
        {home.root() / "shared", "the profile folder of clone 'Other'"},
        {other.profileDirectoryPath, "the profile folder of clone 'Other'"},
        // Another clone's folder reached through a linked parent.
        {home.root() / "links" / "shared" / "Other", "the profile folder of clone 'Other'"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.folder.string());
        CloneInstance work = create("Work");
        work.profileDirectoryPath = row.folder.string();
        ASSERT_TRUE(store_replace_clone(root(), work, CoreError::clone_not_matched("")));
        const std::string clones_before = clones_text();
        const std::string settings_before = read_file(root() / "settings.json");

        // A reset first (it changes nothing before the removal), then a delete.
        const auto reset = update_and_rebuild_clone(root(), work, true);
        const auto deleted = delete_clone(root(), work.id, true);
        ASSERT_FALSE(reset);
        ASSERT_FALSE(deleted);
        for (const CoreError& error : {reset.error(), deleted.error()}) {
            EXPECT_EQ(error.kind, CoreErrorKind::OperationFailed);
            const std::string message = core_error_message(error);
            EXPECT_TRUE(message.starts_with("Operation failed: Profile folder '" + row.folder.string() + "'"))
                << message;
            EXPECT_NE(message.find(row.holds), std::string::npos) << message;
        }
        EXPECT_EQ(clones_text(), clones_before);
        EXPECT_EQ(read_file(root() / "settings.json"), settings_before);
        EXPECT_TRUE(fs::is_directory(row.folder));
        ASSERT_TRUE(delete_clone(root(), work.id, false));
    }
    EXPECT_TRUE(fs::is_directory(other.profileDirectoryPath));
    EXPECT_TRUE(fs::is_directory(root() / "Icons"));
}

// An ephemeral clone's folder is wiped at every launch: creation and an
// edit that makes a clone wipe a folder refuse one that the wipe would
// refuse or that holds what is not the program's own, before anything is
// made or stored.
TEST_F(LifecycleTest, AnEphemeralCloneTakesOnlyAFolderItsWipeMayTake) {
    const CloneInstance other = create("Other", (home.root() / "shared" / "Other").string());
    const fs::path documents = home.home() / "Documents";
    write_file(documents / "letter.odt", "mine");
    fs::create_directories(documents / "Photos");
    const std::string refusal = "cannot be wiped as an ephemeral clone's: it ";

    struct Case {
        fs::path folder;
        std::string refused;  // the refusal's end
    };
    const std::vector<Case> cases{
        {documents, "holds 'Photos', 'letter.odt'"},
        {home.root() / "shared",
         "is or holds the profile folder of clone 'Other' (" + other.profileDirectoryPath + ")"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.folder.string());
        const std::string expected =
            "Operation failed: Profile folder '" + row.folder.string() + "' " + refusal + row.refused;
        const std::string clones_before = clones_text();
        const Result<CloneInstance> created = create_clone(root(), request_on(row.folder.string(), true));
        ASSERT_FALSE(created);
        EXPECT_EQ(core_error_message(created.error()), expected);
        EXPECT_EQ(clones_text(), clones_before);

        CloneInstance kept = create("Kept", row.folder.string());
        const std::string kept_before = clones_text();
        kept.eraseDataOnExit = true;
        const Result<CloneInstance> switched = update_and_rebuild_clone(root(), kept, false);
        ASSERT_FALSE(switched);
        EXPECT_EQ(core_error_message(switched.error()), expected);
        EXPECT_EQ(clones_text(), kept_before);
        ASSERT_TRUE(delete_clone(root(), kept.id, false));
    }
    EXPECT_EQ(read_file(documents / "letter.odt"), "mine");

    // A folder holding only the folder set, with a run's data in it, may be
    // wiped; so may a clone's own default folder once it has been used.
    const fs::path chosen = home.root() / "chosen";
    write_file(chosen / "UserData/Default/Cookies", "c");
    write_file(chosen / "Home/.bashrc", "b");
    EXPECT_TRUE(create_clone(root(), request_on(chosen.string(), true, "Chosen")));
    CloneInstance used = create("Used");
    write_file(fs::path(used.profileDirectoryPath) / "UserData/state", "s");
    used.eraseDataOnExit = true;
    EXPECT_TRUE(update_and_rebuild_clone(root(), used, false));
}

// A folder inside another clone's folder (an ephemeral clone on the
// other's UserData) never takes the other's data: delete and reset refuse
// it, its ephemeral wipe refuses it and starts nothing, and creation and an
// edit refuse it for an ephemeral clone.
TEST_F(LifecycleTest, AFolderInsideAnotherClonesFolderNeverTakesItsData) {
    const CloneInstance owner = create("Owner");
    const fs::path logins = fs::path(owner.profileDirectoryPath) / "UserData/Default/Login Data";
    write_file(logins, "secret");
    const fs::path inner = fs::path(owner.profileDirectoryPath) / "UserData";
    const std::string inside =
        ": it lies inside the profile folder of clone 'Owner' (" + owner.profileDirectoryPath + ")";

    // A clone that keeps its data may be made there, as on any folder of the
    // person's own, but never removes it.
    CloneInstance nested = create("Nested", inner.string());
    const std::string not_removed =
        "Operation failed: Profile folder '" + inner.string() + "' was not removed" + inside;
    const auto reset = update_and_rebuild_clone(root(), nested, true);
    ASSERT_FALSE(reset);
    EXPECT_EQ(core_error_message(reset.error()), not_removed);
    const auto deleted = delete_clone(root(), nested.id, true);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(core_error_message(deleted.error()), not_removed);

    const std::string ephemeral =
        "Operation failed: Profile folder '" + inner.string() + "' cannot be wiped as an ephemeral clone's" + inside;
    const Result<CloneInstance> created = create_clone(root(), request_on(inner.string(), true));
    ASSERT_FALSE(created);
    EXPECT_EQ(core_error_message(created.error()), ephemeral);
    nested.eraseDataOnExit = true;
    const Result<CloneInstance> switched = update_and_rebuild_clone(root(), nested, false);
    ASSERT_FALSE(switched);
    EXPECT_EQ(core_error_message(switched.error()), ephemeral);

    // Stored ephemeral all the same (by an earlier version): its launch
    // wipes nothing and starts nothing.
    ASSERT_TRUE(store_replace_clone(root(), nested, CoreError::clone_not_matched("")));
    fs::remove(report());
    const Result<RuntimeStatus> launched = launcher::launch_clone(nested, kept_of(nested));
    ASSERT_FALSE(launched);
    EXPECT_EQ(core_error_message(launched.error()), not_removed);
    EXPECT_FALSE(fs::exists(report()));
    EXPECT_EQ(read_file(logins), "secret");
    EXPECT_EQ(stored().size(), 2u);
}

// Creation and an edit that moves a clone refuse a folder that is not
// absolute or that every removal keeps, before anything is made or stored;
// an existing folder of the person's own stays a clone's for the asking.
TEST_F(LifecycleTest, AProfileFolderNoRemovalCouldTakeIsRefusedAtCreationAndEdit) {
    // A relative folder made by mistake would land here, not among the tests' own.
    const fs::path working = home.root() / "working";
    fs::create_directories(working);
    fs::current_path(working);
    CloneSettings settings;
    settings.defaultProfilesRoot = (home.root() / "chosen").string();
    ASSERT_TRUE(store_replace_settings(root(), settings));
    const std::string home_text = home.home().string();
    const auto held = [](const std::string& role, const fs::path& path) {
        return "it is or holds " + role + " (" + path.string() + ")";
    };
    const std::vector<std::pair<std::string, std::string>> cases{
        {"rel/dir", "it is not an absolute path"},
        {"/", "it is the file system's root"},
        {home_text, "it is the home folder or a folder above it (" + home_text + ")"},
        {home.root().string(), "it is the home folder or a folder above it (" + home_text + ")"},
        {home.data_home().string(), held("the data root", root())},
        {(root() / "Icons").string(), held("the icons folder", root() / "Icons")},
        {home.config_home().string(), held("$XDG_CONFIG_HOME", home.config_home())},
        {home.root().string() + "/chosen", held("the profiles root set in settings", home.root() / "chosen")},
    };
    CloneInstance work = create("Work");
    for (const auto& [folder, reason] : cases) {
        SCOPED_TRACE(folder);
        const std::string expected = "Operation failed: Profile folder '" + folder + "' was refused: " + reason;
        const std::string before = clones_text();
        const Result<CloneInstance> created = create_clone(root(), request_on(folder, false));
        // Stops at the first folder made, before one is made at the root.
        ASSERT_FALSE(created);
        EXPECT_EQ(core_error_message(created.error()), expected);
        CloneInstance moved = work;
        moved.profileDirectoryPath = folder;
        const Result<CloneInstance> updated = update_and_rebuild_clone(root(), moved, false);
        ASSERT_FALSE(updated);
        EXPECT_EQ(core_error_message(updated.error()), expected);
        EXPECT_EQ(clones_text(), before);
    }
    EXPECT_TRUE(fs::is_empty(working));
    EXPECT_FALSE(fs::exists(home.home() / "UserData"));

    // The person's own folder, files and all, for a clone that keeps its data.
    const fs::path documents = home.home() / "Documents";
    write_file(documents / "letter.odt", "mine");
    const CloneInstance mine = create("Mine", documents.string());
    EXPECT_EQ(mine.profileDirectoryPath, documents.string());
    work.profileDirectoryPath = (home.home() / "Work").string();
    EXPECT_TRUE(update_and_rebuild_clone(root(), work, false));
    EXPECT_EQ(read_file(documents / "letter.odt"), "mine");
}

}  // namespace
}  // namespace mirrovane
