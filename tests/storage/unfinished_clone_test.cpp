// Clone makers killed part-way: a create, a duplicate with data and an import
// run in a helper process that is killed at random moments, or stopped at a
// chosen step and killed there or let go. After the next making, or the
// window start's cleaning, nothing of an ended maker's unfinished clone is
// left, a live maker's work is, the store parses, and a person's own
// folders, icons and entries that look like a maker's stay.

#include "core/storage/unfinished_clone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json/reader.h"
#include "core/launcher/shortcuts.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/storage/clone_archive.h"
#include "core/storage/clone_store.h"
#include "core/storage/create_clone.h"
#include "tests/helpers/piped_process.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using testing::PipedProcess;
using testing::read_file;
using testing::write_file;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> with(std::set<std::string> names, const std::set<std::string>& more) {
    names.insert(more.begin(), more.end());
    return names;
}

std::string entry_text(const std::string& id) {
    return "[Desktop Entry]\nType=Application\nName=Someone\nExec=/usr/bin/mirrovane --launch-clone " + id + "\n";
}

unsigned test_seed() {
    if (const char* fixed = std::getenv("MIRROVANE_MAKER_TEST_SEED")) return static_cast<unsigned>(std::stoul(fixed));
    return std::random_device{}();
}

class UnfinishedCloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A profile folder put in place is told from a later one by its birth
        // time; without one it is never removed, which these tests do not
        // cover.
        if (!platform::entry_birth_time(home.root())) GTEST_SKIP() << "the file system keeps no birth times";
        fs::create_directories(desktop());
        // A source with some data, and an archive of it, for the duplicate
        // and the import.
        CloneCreateSpec request = create_request("Source");
        auto made = create_clone(root(), request);
        ASSERT_TRUE(made) << core_error_message(made.error());
        source = *made;
        for (int file = 0; file < 150; ++file)
            write_file(fs::path(source.profileDirectoryPath) / "UserData" / ("part-" + std::to_string(file)),
                       std::string(2048, static_cast<char>('a' + file % 26)));
        ASSERT_TRUE(export_clone_archive(source, archive()));
        plant_look_alikes();
    }

    fs::path root() const { return home.data_root(); }
    fs::path profiles() const { return home.home() / "MirrovaneData"; }
    fs::path icons() const { return root() / "Icons"; }
    fs::path menu() const { return home.data_home() / "applications" / "Mirrovane"; }
    fs::path desktop() const { return home.home() / "Desktop"; }
    fs::path archive() const { return home.root() / "source.zip"; }

    static CloneCreateSpec create_request(std::string name) {
        CloneCreateSpec request;
        request.kind = CloneKind::AppInstance;
        request.name = std::move(name);
        request.sourceAppPath = "/usr/bin/true";
        request.createDesktopShortcut = true;
        return request;
    }

    std::vector<std::string> worker_arguments(const std::string& mode) const {
        std::vector<std::string> arguments{MAKER_WORKER, home.short_temp_base().string(), mode};
        if (mode == "duplicate") arguments.push_back(uuid_to_string(source.id));
        if (mode == "import") arguments.push_back(archive().string());
        return arguments;
    }

    // What a person keeps beside the program's own, named much like a
    // maker's work but with no mark of an ended maker to show for it.
    void plant_look_alikes() {
        const std::string stranger = uuid_to_string(uuid_v4());
        write_file(profiles() / "Someone-0123abcd" / "notes.txt", "mine");
        write_file(profiles() / (".mirrovane-unfinished-" + stranger) / "notes.txt", "mine");
        write_file(icons() / (stranger + ".png"), "picture");
        write_file(menu() / "Someone.desktop", entry_text(stranger));
        write_file(menu() / ".mirrovane-0123456789abcdef.tmp", "half an entry");
        write_file(desktop() / "Someone.desktop", entry_text(stranger));
        unreadable_mark = "unfinished-" + stranger + ".json";
        write_file(root() / unreadable_mark, "not a mark");
        look_alikes = {{profiles(), names_in(profiles())},
                       {icons(), names_in(icons())},
                       {menu(), names_in(menu())},
                       {desktop(), names_in(desktop())}};
        own_files = {profiles() / "Someone-0123abcd" / "notes.txt",
                     profiles() / (".mirrovane-unfinished-" + stranger) / "notes.txt",
                     icons() / (stranger + ".png"),
                     menu() / "Someone.desktop",
                     menu() / ".mirrovane-0123456789abcdef.tmp",
                     desktop() / "Someone.desktop",
                     root() / unreadable_mark};
        for (const fs::path& file : own_files) own_contents[file] = read_file(file);
    }

    std::set<std::string> marks() const {
        std::set<std::string> found;
        for (const std::string& name : names_in(root()))
            if (name.starts_with("unfinished-") && name != unreadable_mark) found.insert(name);
        return found;
    }

    // Every folder, icon and entry is a stored clone's or the person's own;
    // no mark is left; the store parses.
    void expect_only_stored_and_own() {
        const auto clones = load_clones(root());
        ASSERT_TRUE(clones) << core_error_message(clones.error());
        std::set<std::string> folders;
        std::set<std::string> icon_files;
        std::set<std::string> entries;
        std::set<std::string> desktop_entries;
        for (const CloneInstance& clone : *clones) {
            folders.insert(fs::path(clone.profileDirectoryPath).filename().string());
            icon_files.insert(uuid_to_string(clone.id) + ".png");
            icon_files.insert(uuid_to_string(clone.id) + ".ico");
            entries.insert(fs::path(clone.shortcutPath).filename().string());
            if (auto path = launcher::desktop_shortcut_path(clone); path && fs::exists(*path))
                desktop_entries.insert(path->filename().string());
            // A stored duplicate or import holds all of its source's data.
            if (clone.name.starts_with("Source") && clone.id != source.id) {
                EXPECT_EQ(names_in(fs::path(clone.profileDirectoryPath) / "UserData").size(), 150u) << clone.name;
            }
        }
        EXPECT_EQ(names_in(profiles()), with(look_alikes[profiles()], folders));
        EXPECT_EQ(names_in(icons()), with(look_alikes[icons()], icon_files));
        EXPECT_EQ(names_in(menu()), with(look_alikes[menu()], entries));
        EXPECT_EQ(names_in(desktop()), with(look_alikes[desktop()], desktop_entries));
        EXPECT_EQ(marks(), std::set<std::string>());
        for (const fs::path& file : own_files) EXPECT_EQ(read_file(file), own_contents[file]) << file;
    }

    testing::TempHome home;
    CloneInstance source;
    std::map<fs::path, std::set<std::string>> look_alikes;
    std::vector<fs::path> own_files;
    std::map<fs::path, std::string> own_contents;
    std::string unreadable_mark;
};

// How long one unhindered making takes, from the go-ahead to its reply.
std::chrono::microseconds making_time(const std::vector<std::string>& arguments) {
    PipedProcess worker(arguments);
    EXPECT_EQ(worker.next_line(), "ready");
    const auto start = std::chrono::steady_clock::now();
    worker.write_line("go");
    const auto answer = worker.next_line();
    EXPECT_TRUE(answer && answer->starts_with("done ")) << answer.value_or("(no answer)");
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Each maker is killed a few dozen times at a random moment of its making
// (the seed is printed; MIRROVANE_MAKER_TEST_SEED repeats a run). After each
// kill comes, in turn, the window start's cleaning, a create and another
// making of the same kind.
TEST_F(UnfinishedCloneTest, MakersKilledAtRandomMomentsLeaveNothingOnceTheNextMakingOrTheWindowStartRan) {
    const unsigned seed = test_seed();
    std::printf("maker kill test seed: %u\n", seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int rounds = 20;

    for (const std::string mode : {"create", "duplicate", "import"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> arguments = worker_arguments(mode);
        const auto longest = making_time(arguments) * 5 / 4;
        int left_unfinished = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            {
                PipedProcess worker(arguments);
                ASSERT_EQ(worker.next_line(), "ready");
                const auto delay = std::uniform_int_distribution<long>(0, longest.count())(random);
                worker.write_line("go");
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                worker.kill();
                worker.wait();
            }
            if (!marks().empty()) ++left_unfinished;
            switch (round % 3) {
                case 0: ASSERT_TRUE(remove_unfinished_clones(root())); break;
                case 1: ASSERT_TRUE(create_clone(root(), create_request("Next"))); break;
                default: {
                    const auto next = mode == "import" ? import_clone_archive(archive(), root())
                                                       : create_clone(root(), create_request("Again"));
                    ASSERT_TRUE(next) << core_error_message(next.error());
                }
            }
            expect_only_stored_and_own();
            if (HasFailure()) return;
        }
        // The kills must have met makings part-way, or nothing was shown.
        EXPECT_GT(left_unfinished, 0);
    }
}

struct HeldCase {
    const char* mode;
    const char* hold;
    // A folder of the person's own stands at the profile folder's name when
    // the cleaning comes: it is never the maker's, whatever the mark says.
    bool own_folder_at_profile;
};

const std::vector<HeldCase> held_cases{
    {"create", "built", false},   {"duplicate", "built", false}, {"import", "built", false},
    {"import", "renamed", false}, {"create", "built", true},     {"duplicate", "renamed", true},
};

TEST_F(UnfinishedCloneTest, AMakerKilledAtAKnownStepLeavesNothingButWhatIsNotProvablyItsOwn) {
    for (const HeldCase& row : held_cases) {
        SCOPED_TRACE(std::string(row.mode) + " held at " + row.hold +
                     (row.own_folder_at_profile ? ", own folder" : ""));
        std::vector<std::string> arguments = worker_arguments(row.mode);
        arguments.insert(arguments.end(), {"--hold", row.hold});
        PipedProcess worker(arguments);
        ASSERT_EQ(worker.next_line(), "ready");
        worker.write_line("go");
        ASSERT_EQ(worker.next_line(), "holding");
        const std::set<std::string> made_marks = marks();
        ASSERT_EQ(made_marks.size(), 1u);
        worker.kill();
        worker.wait();

        if (row.own_folder_at_profile) {
            // The mark names the profile folder; a person's folder takes
            // that name once the maker is gone.
            const auto mark = json::parse_value(read_file(root() / *made_marks.begin()));
            ASSERT_TRUE(mark && mark->find("profileDirectoryPath"));
            const fs::path profile(mark->find("profileDirectoryPath")->as_string());
            fs::remove_all(profile);
            write_file(profile / "notes.txt", "mine");
            own_files.push_back(profile / "notes.txt");
            own_contents[profile / "notes.txt"] = "mine";
            look_alikes[profiles()].insert(profile.filename().string());
        }
        ASSERT_TRUE(remove_unfinished_clones(root()));
        expect_only_stored_and_own();
        if (HasFailure()) return;
    }
}

TEST_F(UnfinishedCloneTest, ALiveMakersWorkStaysThroughOtherMakingsAndItsCloneIsStoredWhenItGoesOn) {
    for (const std::string mode : {"create", "duplicate", "import"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> arguments = worker_arguments(mode);
        arguments.insert(arguments.end(), {"--hold", "built"});
        PipedProcess worker(arguments);
        ASSERT_EQ(worker.next_line(), "ready");
        worker.write_line("go");
        ASSERT_EQ(worker.next_line(), "holding");
        const std::set<std::string> profiles_before = names_in(profiles());
        const std::set<std::string> icons_before = names_in(icons());
        const std::set<std::string> menu_before = names_in(menu());
        const std::set<std::string> marks_before = marks();
        ASSERT_EQ(marks_before.size(), 1u);
        const std::string id = marks_before.begin()->substr(11, 36);
        ASSERT_TRUE(profiles_before.contains(".mirrovane-unfinished-" + id));

        ASSERT_TRUE(remove_unfinished_clones(root()));
        const auto other = create_clone(root(), create_request("Beside"));
        ASSERT_TRUE(other) << core_error_message(other.error());
        const fs::path other_folder = fs::path(other->profileDirectoryPath).filename();
        EXPECT_EQ(names_in(profiles()), with(profiles_before, {other_folder.string()}));
        EXPECT_EQ(names_in(icons()),
                  with(icons_before, {uuid_to_string(other->id) + ".png", uuid_to_string(other->id) + ".ico"}));
        EXPECT_EQ(names_in(menu()), with(menu_before, {fs::path(other->shortcutPath).filename().string()}));
        EXPECT_EQ(marks(), marks_before);

        worker.close_input();
        const auto answer = worker.next_line();
        ASSERT_EQ(answer, "done " + id);
        EXPECT_EQ(worker.wait(), 0);
        expect_only_stored_and_own();
        const auto clones = load_clones(root()).value();
        const auto stored = std::find_if(clones.begin(), clones.end(),
                                         [&](const CloneInstance& clone) { return uuid_to_string(clone.id) == id; });
        ASSERT_NE(stored, clones.end());
        if (mode != "create") {
            EXPECT_EQ(read_file(fs::path(stored->profileDirectoryPath) / "UserData" / "part-7"),
                      std::string(2048, 'h'));
        }
    }
}

// A create that returns its failure keeps what it made, with its profile
// folder at its own name, and nothing later takes that for a killed
// maker's work.
TEST_F(UnfinishedCloneTest, AFailedCreateKeepsWhatItMadeAndNoCleaningTakesIt) {
    const std::string list = read_file(root() / "clones.json");
    write_file(root() / "clones.json", "[{");
    const std::set<std::string> profiles_before = names_in(profiles());
    const std::set<std::string> icons_before = names_in(icons());
    const auto failed = create_clone(root(), create_request("Failing"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(marks(), std::set<std::string>());
    const std::set<std::string> profiles_after = names_in(profiles());
    std::set<std::string> added;
    for (const std::string& name : profiles_after)
        if (!profiles_before.contains(name)) added.insert(name);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added.begin()->starts_with("Failing-"));
    EXPECT_TRUE(fs::is_directory(profiles() / *added.begin() / "UserData"));
    EXPECT_EQ(names_in(icons()).size(), icons_before.size() + 2);

    write_file(root() / "clones.json", list);
    ASSERT_TRUE(remove_unfinished_clones(root()));
    ASSERT_TRUE(create_clone(root(), create_request("Later")));
    EXPECT_TRUE(fs::is_directory(profiles() / *added.begin() / "UserData"));
    EXPECT_EQ(names_in(icons()).size(), icons_before.size() + 4);
}

}  // namespace
}  // namespace mirrovane
