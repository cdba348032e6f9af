// Every file the program replaces (the store's files, icons, archives, the
// process-id record) goes through a temporary: the order of its durable steps,
// what a planted entry at a fixed temporary name does to a writer, and the
// icon temporaries a killed writer leaves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/icon/clone_icon.h"
#include "core/platform/files.h"
#include "core/platform/platform_testing.h"
#include "core/storage/clone_archive.h"
#include "core/storage/clone_store.h"
#include "core/storage/launch_record.h"
#include "core/storage/store_change.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"
#include "tests/storage/store_fixture.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using platform::DurableStep;
using testing::read_file;
using testing::sample_clone;
using testing::write_file;

struct Step {
    DurableStep step;
    fs::path path;
};

// Records every durable step of this process while it lives.
class StepRecorder {
public:
    StepRecorder() {
        platform::testing::set_durable_step_observer([this](DurableStep step, const fs::path& path) {
            const std::lock_guard lock(mutex_);
            steps_.push_back({step, path});
        });
    }
    ~StepRecorder() { platform::testing::set_durable_step_observer({}); }

    std::vector<Step> steps() {
        const std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    std::mutex mutex_;
    std::vector<Step> steps_;
};

// The temporaries renamed over `target` in `steps`, each with a check that its
// steps came in the durable order: every write, then the file's sync, then
// the rename, then the sync of the target's folder, all after the name was
// cleared for an exclusive create. A file written unnamed and linked under a
// fresh name once complete has no name to clear.
enum class Named { Cleared, Unnamed };
void expect_durable_order(const std::vector<Step>& steps, const fs::path& target, std::string_view what,
                          Named named = Named::Cleared) {
    std::vector<fs::path> temporaries;
    for (const Step& step : steps)
        if (step.step == DurableStep::Rename && step.path.parent_path() == target.parent_path() &&
            step.path.filename().native().starts_with(target.stem().native()))
            temporaries.push_back(step.path);
    ASSERT_FALSE(temporaries.empty()) << what << ": nothing was renamed over " << target;
    std::sort(temporaries.begin(), temporaries.end());
    temporaries.erase(std::unique(temporaries.begin(), temporaries.end()), temporaries.end());
    for (const fs::path& temporary : temporaries) {
        std::vector<DurableStep> order;
        for (const Step& step : steps) {
            const bool own_file = step.path == temporary && step.step != DurableStep::SyncFolder;
            const bool own_folder = step.step == DurableStep::SyncFolder && step.path == target.parent_path();
            if (own_file || (own_folder && !order.empty() && order.back() == DurableStep::Rename))
                if (order.empty() || order.back() != step.step) order.push_back(step.step);
        }
        // A fixed temporary name serves every save of its file, one round each.
        const std::size_t rounds =
            static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), [&](const Step& step) {
                return step.step == DurableStep::Rename && step.path == temporary;
            }));
        std::vector<DurableStep> expected;
        for (std::size_t round = 0; round < rounds; ++round) {
            if (named == Named::Cleared) expected.push_back(DurableStep::Clear);
            expected.insert(expected.end(),
                            {DurableStep::Write, DurableStep::SyncFile, DurableStep::Rename, DurableStep::SyncFolder});
        }
        EXPECT_EQ(order, expected) << what << ": " << temporary;
    }
}

// One writer of a fixed-name temporary.
struct FixedNameWriter {
    std::string name;
    fs::path temporary;
    fs::path target;
    std::function<bool()> write;
};

class DurableWrites : public ::testing::Test {
protected:
    testing::TempHome home;
    fs::path root = home.data_root();
    fs::path users_file = home.home() / "thesis.txt";
    fs::path record = home.root() / "record.json";

    // The store's save and a plain replaced file; each writes through a
    // temporary of a fixed name.
    std::vector<FixedNameWriter> fixed_name_writers(const CloneInstance& clone) {
        return {
            {"store", root / "clones.json.tmp", root / "clones.json",
             [this, &clone] { return static_cast<bool>(store_append_clone(root, clone)); }},
            {"replaced file", record.string() + ".tmp", record,
             [this] {
                 return static_cast<bool>(platform::replace_file(record, "{}", 0600, record.string() + ".tmp"));
             }},
        };
    }

    // A fresh person's file, and nothing at the writer's names.
    void set_the_scene(const FixedNameWriter& writer) {
        write_file(users_file, "my own words");
        fs::create_directories(writer.temporary.parent_path());
        fs::remove(writer.temporary);
        fs::remove(writer.target);
    }

    CloneInstance clone_with_profile() {
        CloneInstance clone = sample_clone("Work");
        const fs::path profile = home.root() / "profiles" / "Work";
        write_file(profile / "Default" / "Preferences", "{\"x\":1}");
        write_file(profile / "notes.txt", std::string(70000, 'n'));
        clone.profileDirectoryPath = profile.string();
        return clone;
    }
};

TEST_F(DurableWrites, StoreIconAndArchiveWritesSyncTheFileBeforeTheRenameAndTheFolderAfter) {
    const CloneInstance clone = clone_with_profile();
    const fs::path png = root / "Icons" / "work.png";
    const fs::path ico = root / "Icons" / "work.ico";
    const fs::path archive = home.root() / "backup.zip";
    StepRecorder recorder;
    ASSERT_TRUE(store_append_clone(root, clone));
    ASSERT_TRUE(record_clone_launch(root, clone.id));
    // Shortcuts' launches: one recorded under the lock its find took, and
    // one of a clone whose data is wiped first, which is recorded once it
    // has started with the store free, and only then.
    CloneInstance wiped_first = sample_clone("Wiped");
    wiped_first.eraseDataOnExit = true;
    std::vector<CloneInstance> listed = load_clones(root).value();
    listed.push_back(wiped_first);
    ASSERT_TRUE(testing::store_clones(root, listed));
    for (const CloneInstance& launched : {clone, wiped_first})
        ASSERT_TRUE(find_start_and_record(root, uuid_to_string(launched.id),
                                          [](const CloneInstance&) -> Result<void> { return {}; }));
    ASSERT_TRUE(store_put_group(root, testing::sample_group("Team", {clone.id})));
    ASSERT_TRUE(store_replace_settings(root, CloneSettings{}));
    ASSERT_TRUE(icon::render_clone_icon(CloneKind::AppInstance, "Work", default_icon_style(), png, ico));
    ASSERT_TRUE(export_clone_archive(clone, archive));
    const std::vector<Step> steps = recorder.steps();
    expect_durable_order(steps, root / "clones.json", "clone list");
    expect_durable_order(steps, root / "groups.json", "groups");
    expect_durable_order(steps, root / "settings.json", "settings");
    expect_durable_order(steps, png, "PNG icon");
    expect_durable_order(steps, ico, "ICO icon");
    expect_durable_order(steps, archive, "archive", Named::Unnamed);
}

// A FIFO at a fixed temporary name would block the writer's open for good
// (holding the store lock), and a hard link or a symbolic link would make the
// write land in the linked file. Each is removed and a new file written.
TEST_F(DurableWrites, AnEntryPlantedAtAFixedTemporaryNameIsReplacedNotWrittenThrough) {
    enum class Planted { Fifo, HardLink, SymbolicLink };
    const CloneInstance clone = clone_with_profile();
    for (const Planted planted : {Planted::Fifo, Planted::HardLink, Planted::SymbolicLink}) {
        for (const FixedNameWriter& writer : fixed_name_writers(clone)) {
            SCOPED_TRACE(writer.name + " with planted kind " + std::to_string(static_cast<int>(planted)));
            set_the_scene(writer);
            switch (planted) {
                case Planted::Fifo: ASSERT_EQ(::mkfifo(writer.temporary.c_str(), 0600), 0); break;
                case Planted::HardLink: fs::create_hard_link(users_file, writer.temporary); break;
                case Planted::SymbolicLink: fs::create_symlink(users_file, writer.temporary); break;
            }
            ASSERT_TRUE(writer.write());
            EXPECT_EQ(read_file(users_file), "my own words");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(writer.target)));
            EXPECT_FALSE(fs::exists(fs::symlink_status(writer.temporary)));
            struct stat target_status {};
            ASSERT_EQ(::stat(writer.target.c_str(), &target_status), 0);
            EXPECT_EQ(target_status.st_nlink, 1u);
        }
    }
}

// The name is cleared and the file created in two steps; a hard link planted
// again between them must make the create fail, not open the person's file.
// The link is planted at the very moment, from the writer's own step.
TEST_F(DurableWrites, AHardLinkPlantedBetweenTheClearAndTheCreateIsNotWrittenThrough) {
    const CloneInstance clone = clone_with_profile();
    for (const FixedNameWriter& writer : fixed_name_writers(clone)) {
        SCOPED_TRACE(writer.name);
        set_the_scene(writer);
        bool planted = false;
        platform::testing::set_durable_step_observer([&](DurableStep step, const fs::path& path) {
            if (step != DurableStep::Clear || path != writer.temporary || planted) return;
            planted = true;
            fs::create_hard_link(users_file, writer.temporary);
        });
        const bool written = writer.write();
        platform::testing::set_durable_step_observer({});
        ASSERT_TRUE(planted);
        EXPECT_FALSE(written);
        EXPECT_EQ(read_file(users_file), "my own words");
        EXPECT_FALSE(fs::exists(writer.target));
    }
}

// A create or update killed between writing an icon's temporary and renaming
// it leaves "<icon>.<random>.tmp" behind; the next icon write removes the
// stale ones of its own pattern and nothing else, and never one young enough
// to belong to a writer at work in another process.
TEST_F(DurableWrites, TheNextIconWriteRemovesStaleIconTemporariesOnly) {
    const fs::path icons = root / "Icons";
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Leftover {
        std::string name;
        bool old;
        bool removed;
    };
    const Leftover leftovers[] = {
        {"1a2b3c4d.png.0123456789ab.tmp", true, true},
        {"other-clone.ico.a0b1c2d3e4f5.tmp", true, true},
        {"work.png.ffffffffffff.tmp", false, false},  // a writer at work
        {"work.png.0123456789AB.tmp", true, false},   // not our hex
        {"work.png.0123456789a.tmp", true, false},    // one digit short
        {"work.txt.0123456789ab.tmp", true, false},   // not an icon
        {"work.png.tmp", true, false},                // a fixed name
        {"work.png.0123456789ab.tmp.keep", true, false},
    };
    for (const Leftover& leftover : leftovers) {
        write_file(icons / leftover.name, "half an icon");
        if (leftover.old) fs::last_write_time(icons / leftover.name, an_hour_ago);
    }
    fs::create_directory(icons / "folder.png.0123456789ab.tmp");
    fs::last_write_time(icons / "folder.png.0123456789ab.tmp", an_hour_ago);

    ASSERT_TRUE(icon::render_clone_icon(CloneKind::AppInstance, "Work", default_icon_style(), icons / "work.png",
                                        icons / "work.ico"));
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(fs::exists(icons / leftover.name), !leftover.removed) << leftover.name;
    EXPECT_TRUE(fs::is_directory(icons / "folder.png.0123456789ab.tmp"));
    EXPECT_TRUE(fs::is_regular_file(icons / "work.png"));
    EXPECT_TRUE(fs::is_regular_file(icons / "work.ico"));
}

}  // namespace
}  // namespace mirrovane
