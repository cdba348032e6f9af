// Profile trees: the duplicate's copy (lock entries, links, FIFOs, an
// existing destination), size counts, cache cleaning and a clone's disk use,
// none of which may follow a link into the person's real home.

#include "core/launcher/profile_trees.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/json/writer.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;
using Listing = std::vector<std::string>;

// Every entry below `root` without following links: "path/" for a folder,
// "path -> target" for a link, "path = content" for a file.
Listing listing(const fs::path& root) {
    Listing entries;
    // The iterator does not descend into linked folders by default, so a listing stays within root
    // even when a shared link points at the real home.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        // The link test has to come first: is_directory and is_regular_file follow links, and a
        // link to a folder would otherwise be listed as "path/".
        if (it->is_symlink()) entries.push_back(relative + " -> " + fs::read_symlink(it->path()).string());
        else if (it->is_directory()) entries.push_back(relative + "/");
        else if (it->is_regular_file()) entries.push_back(relative + " = " + read_file(it->path()));
        else entries.push_back(relative + " (other)");
    }
    // Makes the result independent of the file system's order. Sorting is by byte, so capitals
    // come first: UserData/Default/ stands before UserData/singletonlock.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// source() and destination() are only paths. Each test creates what it needs, and a test that
// leaves the destination out also checks that the copy makes it.
class ProfileTreesTest : public ::testing::Test {
protected:
    fs::path source() const { return home.root() / "source"; }
    fs::path destination() const { return home.root() / "copy"; }
    // Stands for the person's real home, which the shared links point into.
    fs::path real_home() const { return home.home(); }

    testing::TempHome home;
};

// An entry is left out when its whole name is a lock name, compared with case, whatever its kind:
// files, a link and a folder with contents are all tried.
TEST_F(ProfileTreesTest, CopyLeavesOutLockEntriesAtAnyDepthAndMakesLinksAgainWithTheirTargetText) {
    write_file(real_home() / "Documents/private.txt", "mine");
    write_file(source() / "UserData/Default/Preferences", "{}");
    write_file(source() / "UserData/Default/lockfile", "held");
    write_file(source() / "UserData/singletonlock", "lower case is no lock name");
    write_file(source() / "UserData/SingletonCookie", "cookie");
    write_file(source() / "Home/.config/tool/lockfile", "deep");
    write_file(source() / "SingletonSocket/inside", "a folder with a lock name goes with its contents");
    // This link's target does not exist. It is missing from the copy because of its name, not
    // because it is broken.
    fs::create_symlink("host-4242", source() / "UserData/SingletonLock");
    // A relative target must be copied as text: Current -> Default then points into the copy,
    // where a resolved path would lead back into the source.
    fs::create_symlink("Default", source() / "UserData/Current");
    fs::create_directory_symlink(real_home() / "Documents", source() / "Home/Documents");
    fs::create_directories(source() / "Temp");

    ASSERT_TRUE(copy_tree_skipping_locks(source(), destination()));

    // The empty Temp folder is copied too, and Home/.config/tool/ remains after its only file, a
    // lock, was left out.
    EXPECT_EQ(listing(destination()), (Listing{
                                          "Home/",
                                          "Home/.config/",
                                          "Home/.config/tool/",
                                          "Home/Documents -> " + (real_home() / "Documents").string(),
                                          "Temp/",
                                          "UserData/",
                                          "UserData/Current -> Default",
                                          "UserData/Default/",
                                          "UserData/Default/Preferences = {}",
                                          "UserData/singletonlock = lower case is no lock name",
                                      }));
    EXPECT_EQ(listing(real_home() / "Documents"), (Listing{"private.txt = mine"}));
}

TEST_F(ProfileTreesTest, CopyKeepsPermissionBitsAndModificationTime) {
    write_file(source() / "UserData/Cookies", "sqlite");
    // These bits are 0640, which differs from the 0644 a new file gets under the common umask 022,
    // so a copy that merely creates the file would be noticed.
    fs::permissions(source() / "UserData/Cookies",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, fs::perm_options::replace);
    // Ten days back, so the time of the copying itself cannot pass for the right answer.
    const fs::file_time_type old_time = fs::file_time_type::clock::now() - 240h;
    fs::last_write_time(source() / "UserData/Cookies", old_time);

    ASSERT_TRUE(copy_tree_skipping_locks(source(), destination()));
    EXPECT_EQ(fs::status(destination() / "UserData/Cookies").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The comparison is exact, so a copy that rounded the time to whole seconds would fail.
    EXPECT_EQ(fs::last_write_time(destination() / "UserData/Cookies"), old_time);
}

// The copy merges into what is there. Entries that the source also has are replaced, others stay,
// and a link in the way is removed before anything is written at its place.
TEST_F(ProfileTreesTest, CopyOntoAnExistingDestinationReplacesEntriesWithoutWritingThroughLinks) {
    write_file(real_home() / "Documents/report.txt", "real");
    write_file(real_home() / ".gitconfig", "[user]");
    write_file(source() / "Home/Documents/notes.txt", "the clone's own");
    write_file(source() / "Home/.gitconfig", "[clone]");
    write_file(source() / "UserData/Preferences", "new");

    // The destination as a new clone's folder set leaves it: shared links into
    // the real home, and some files of its own.
    write_file(destination() / "UserData/Preferences", "old");
    write_file(destination() / "UserData/extra.txt", "stays");
    fs::create_directories(destination() / "Home");
    // If the copy walked through this link, notes.txt would land in the person's real Documents.
    fs::create_directory_symlink(real_home() / "Documents", destination() / "Home/Documents");
    // Opening this path for writing would follow the link and overwrite the real .gitconfig, so
    // the link has to give way to a new file.
    fs::create_symlink(real_home() / ".gitconfig", destination() / "Home/.gitconfig");

    ASSERT_TRUE(copy_tree_skipping_locks(source(), destination()));

    // Documents is now a real folder holding only the clone's own file, .gitconfig is a regular
    // file, and extra.txt shows that a copy does not clear the destination first.
    EXPECT_EQ(listing(destination()), (Listing{
                                          "Home/",
                                          "Home/.gitconfig = [clone]",
                                          "Home/Documents/",
                                          "Home/Documents/notes.txt = the clone's own",
                                          "UserData/",
                                          "UserData/Preferences = new",
                                          "UserData/extra.txt = stays",
                                      }));
    // The two checks on the real home are the point of the test: the right listing above could
    // also come from a copy that had damaged the link targets.
    EXPECT_EQ(listing(real_home() / "Documents"), (Listing{"report.txt = real"}));
    EXPECT_EQ(read_file(real_home() / ".gitconfig"), "[user]");
}

// Covers a FIFO on either side: one in the source, which is left out, and one in the destination
// where a regular file has to go.
TEST_F(ProfileTreesTest, CopyLeavesOutFifosWithoutWaitingOnThem) {
    write_file(source() / "UserData/data", "d");
    ASSERT_EQ(mkfifo((source() / "UserData/pipe").c_str(), 0600), 0);
    // A FIFO already at the destination is replaced by the file, never opened.
    write_file(source() / "UserData/was-a-pipe", "file");
    fs::create_directories(destination() / "UserData");
    ASSERT_EQ(mkfifo((destination() / "UserData/was-a-pipe").c_str(), 0600), 0);

    // Runs on another thread so that a copy blocked in open can be noticed here.
    auto copied = std::async(std::launch::async, [&] { return copy_tree_skipping_locks(source(), destination()); });
    // A future from std::async waits for its task when it is destroyed, so failing without freeing
    // the copy would hang the test. Opening a FIFO for both reading and writing does not wait on
    // Linux and supplies the missing end.
    if (copied.wait_for(20s) != std::future_status::ready) {
        // Release a copy stuck on a FIFO so the test can end.
        for (const fs::path& pipe : {source() / "UserData/pipe", destination() / "UserData/was-a-pipe"})
            if (const int end = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK); end >= 0) ::close(end);
        FAIL() << "the copy waited on a FIFO";
    }
    ASSERT_TRUE(copied.get());
    // The source's pipe is absent without being an error, and was-a-pipe is now a regular file
    // with its content.
    EXPECT_EQ(listing(destination()), (Listing{"UserData/", "UserData/data = d", "UserData/was-a-pipe = file"}));
}

// A copy into its own source would keep finding what it has just written, so such destinations
// have to be refused before the first write.
TEST_F(ProfileTreesTest, CopyFailuresAreIoErrorsAndATreeIsNeverCopiedIntoItself) {
    write_file(source() / "UserData/Default/Preferences", "{}");
    write_file(home.root() / "blocked/UserData", "a file where the copy needs a folder");
    // By its text this path lies outside the source; only after resolving the link does it turn
    // out to be inside.
    fs::create_directory_symlink(source(), home.root() / "into-source");

    struct Case {
        const char* what;
        fs::path from;
        fs::path to;
    };
    // Comparing path texts would catch the "onto itself" and "inside itself" rows but not the one
    // through a link, which needs real locations. In the last row the source's UserData folder
    // meets a file of that name.
    const std::vector<Case> cases{
        {"missing source", home.root() / "missing", destination()},
        {"onto itself", source(), source()},
        {"inside itself", source(), source() / "UserData/backup"},
        {"inside itself through a link", source(), home.root() / "into-source/backup"},
        {"a file where a folder belongs", source(), home.root() / "blocked"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Result<void> copied = copy_tree_skipping_locks(row.from, row.to);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().kind, CoreErrorKind::Io);
    }
    // The listing has no backup folder, so none of the refused copies got as far as creating its
    // destination.
    EXPECT_EQ(listing(source()), (Listing{"UserData/", "UserData/Default/", "UserData/Default/Preferences = {}"}))
        << "nothing was written into the source";
}

// The starting point need not be a folder: a file is copied as a file and a link as a link.
TEST_F(ProfileTreesTest, ASingleFileOrLinkIsCopiedAsItself) {
    write_file(source() / "settings.json", "{\"a\":1}");
    fs::create_symlink("settings.json", source() / "current");
    // Neither made nor parents exists yet, so the copy has to create the folders above its
    // destination.
    ASSERT_TRUE(copy_tree_skipping_locks(source() / "settings.json", home.root() / "made/parents/settings.json"));
    EXPECT_EQ(read_file(home.root() / "made/parents/settings.json"), "{\"a\":1}");
    ASSERT_TRUE(copy_tree_skipping_locks(source() / "current", home.root() / "current"));
    // The relative target is kept although no settings.json stands beside the new link, so the
    // copy does not check whether a link still resolves.
    EXPECT_EQ(fs::read_symlink(home.root() / "current"), "settings.json");
}

TEST_F(ProfileTreesTest, MeasureCountsBytesAndFilesWithoutFollowingLinks) {
    write_file(home.root() / "ten", "0123456789");
    // Far larger than the rest, so following either link to it would show at once in the byte
    // count.
    write_file(home.root() / "large/blob", std::string(100000, 'x'));
    write_file(home.root() / "tree/five", "12345");
    write_file(home.root() / "tree/nested/deeper/three", "abc");
    write_file(home.root() / "tree/nested/empty", "");
    fs::create_directories(home.root() / "tree/only-folders/a/b");
    fs::create_directory_symlink(home.root() / "large", home.root() / "tree/link-to-large");
    fs::create_symlink(home.root() / "large/blob", home.root() / "tree/link-to-blob");
    fs::create_directory_symlink(home.root() / "large", home.root() / "link-root");
    // A FIFO counts as one entry of no bytes, and is never opened.
    ASSERT_EQ(::mkfifo((home.root() / "tree/nested/pipe").c_str(), 0600), 0);

    struct Case {
        const char* what;
        fs::path path;
        // Bytes first, then the number of entries that are neither folders nor links.
        std::pair<std::uint64_t, std::uint64_t> expected;
    };
    // The tree has five (5 bytes), three (3 bytes), an empty file and a FIFO, which makes 8 bytes
    // in 4 entries. A missing path and a link as the root give zeros, not an error.
    const std::vector<Case> cases{
        {"a single file", home.root() / "ten", {10, 1}},
        {"a missing path", home.root() / "missing", {0, 0}},
        {"a tree holding links to large entries", home.root() / "tree", {8, 4}},
        {"a link given as the root", home.root() / "link-root", {0, 0}},
        {"folders only", home.root() / "tree/only-folders", {0, 0}},
    };
    for (const Case& row : cases) EXPECT_EQ(measure_tree(row.path), row.expected) << row.what;
}

// A cache folder is cleaned and reported only if it is a real folder with at least one file
// somewhere below it. Cleaning deletes its contents and keeps the folder.
TEST_F(ProfileTreesTest, CleaningEmptiesExactlyTheListedCacheFoldersThatHoldSomethingInListOrder) {
    const fs::path profile = home.root() / "profile";
    CloneInstance clone;
    clone.profileDirectoryPath = profile.string();
    write_file(profile / "UserData/Default/Cache/Cache_Data/data_0", "12345678");
    write_file(profile / "Temp/scratch", "abc");
    write_file(profile / "Home/.cache/empty", "");
    // Folders alone do not count as something to clean, so this tree stays and is missing from the
    // answer.
    fs::create_directories(profile / "UserData/GPUCache/only/empty/folders");
    write_file(home.root() / "elsewhere/kept", "not ours");
    // A link standing where a cache folder belongs is passed over: it is neither emptied nor
    // removed.
    fs::create_directory_symlink(home.root() / "elsewhere", profile / "UserData/Cache");
    write_file(profile / "UserData/Default/Preferences", "{}");
    write_file(profile / "UserData/Default/Service Worker/CacheStorage/entry", "worker");

    const Result<CacheCleanResult> cleaned = clean_clone_cache(clone);
    // GoogleTest evaluates the streamed text only when the assertion fails, so error() is not
    // asked of a success.
    ASSERT_TRUE(cleaned) << core_error_message(cleaned.error());
    // Temp comes first although the browser cache was written before it, so the order is that of
    // the built-in list. Home/.cache appears with a single empty file: it is the file count that
    // matters, not the bytes.
    EXPECT_EQ(cleaned->cleanedDirectories, (std::vector<std::string>{"Temp", "Home/.cache", "UserData/Default/Cache",
                                                                     "UserData/Default/Service Worker/CacheStorage"}));
    // In list order: abc gives 3, the empty file 0, 12345678 gives 8 and worker 6, 17 bytes from
    // four files.
    EXPECT_EQ(cleaned->freedBytes, 3u + 0u + 8u + 6u);
    EXPECT_EQ(cleaned->removedFileCount, 4u);

    for (const char* folder :
         {"Temp", "Home/.cache", "UserData/Default/Cache", "UserData/Default/Service Worker/CacheStorage"}) {
        EXPECT_TRUE(fs::is_directory(profile / folder)) << folder;
        EXPECT_TRUE(fs::is_empty(profile / folder)) << folder;
    }
    EXPECT_TRUE(fs::is_directory(profile / "UserData/GPUCache/only/empty/folders")) << "nothing to clean there";
    EXPECT_TRUE(fs::is_symlink(profile / "UserData/Cache"));
    EXPECT_EQ(read_file(home.root() / "elsewhere/kept"), "not ours");
    // Preferences lies right beside the cleaned Cache folder, so this shows that the cleaning
    // stays within the listed folders.
    EXPECT_EQ(read_file(profile / "UserData/Default/Preferences"), "{}");
}

// Checking only the last step of a cache path is not enough: UserData/Cache is a real folder here,
// but it is reached through a link.
TEST_F(ProfileTreesTest, CleaningNeverReachesThroughALinkOnTheWayToACacheFolder) {
    // "UserData" itself points at a folder of the real home.
    const fs::path profile = home.root() / "profile";
    write_file(real_home() / "browser/Cache/entry", "real data");
    write_file(profile / "Temp/scratch", "abc");
    fs::create_directory_symlink(real_home() / "browser", profile / "UserData");
    CloneInstance clone;
    clone.profileDirectoryPath = profile.string();

    const Result<CacheCleanResult> cleaned = clean_clone_cache(clone);
    ASSERT_TRUE(cleaned);
    // Temp is still cleaned, so a link on the way to one cache folder does not stop the others.
    EXPECT_EQ(cleaned->cleanedDirectories, std::vector<std::string>{"Temp"});
    EXPECT_EQ(read_file(real_home() / "browser/Cache/entry"), "real data");

    // A profile that does not exist gives a successful, empty result.
    clone.profileDirectoryPath = (home.root() / "missing").string();
    const Result<CacheCleanResult> nothing = clean_clone_cache(clone);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, CacheCleanResult{});
}

// The program is handed a short temporary folder in place of the profile's
// Temp, so that is where its temporary files are.
TEST_F(ProfileTreesTest, CleaningEmptiesTheShortTemporaryFolderAsTheProfilesTemp) {
    const fs::path profile = home.root() / "profile";
    CloneInstance clone;
    clone.id = parse_uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f1").value();
    clone.profileDirectoryPath = profile.string();
    fs::create_directories(profile / "Temp");
    const std::vector<std::string> names{"0f1e2d3c"};
    const auto claimed = platform::claim_short_temp_folder(names, uuid_to_string(clone.id));
    ASSERT_TRUE(claimed && *claimed);
    const fs::path short_folder = **claimed;
    write_file(short_folder / "socket-dir/lock", "in use");
    write_file(home.root() / "elsewhere/kept", "not ours");
    fs::create_directory_symlink(home.root() / "elsewhere", short_folder / "link");

    Result<CacheCleanResult> cleaned = clean_clone_cache(clone);
    ASSERT_TRUE(cleaned) << core_error_message(cleaned.error());
    EXPECT_EQ(cleaned->cleanedDirectories, std::vector<std::string>{"Temp"});
    EXPECT_EQ(cleaned->freedBytes, 6u);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(short_folder))) << "still there for the running program";
    EXPECT_TRUE(fs::is_empty(short_folder));
    EXPECT_EQ(read_file(home.root() / "elsewhere/kept"), "not ours");

    cleaned = clean_clone_cache(clone);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, CacheCleanResult{}) << "nothing left to clean";

    write_file(profile / "Temp/scratch", "abc");
    write_file(short_folder / "scratch", "xy");
    cleaned = clean_clone_cache(clone);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, (CacheCleanResult{5, 2, {"Temp"}})) << "both are the program's Temp: listed once";
}

TEST_F(ProfileTreesTest, CacheCleanResultAnswerForm) {
    json::Writer writer;
    // The braces fill bytes, file count and folders in that order, and the answer writes its keys
    // in the same order without blanks.
    cache_clean_result_to_json(CacheCleanResult{11, 2, {"Temp", "UserData/Default/Cache"}}, writer);
    EXPECT_EQ(writer.text(),
              R"({"freedBytes":11,"removedFileCount":2,"cleanedDirectories":["Temp","UserData/Default/Cache"]})");
}

// Starts with a complete clone, then takes parts away, and at the end compares the combined
// measurement with the single one.
TEST_F(ProfileTreesTest, StorageBreakdownOfShortcutIconsAndProfile) {
    const fs::path profile = home.root() / "profile";
    write_file(profile / "UserData/a", "1234");
    write_file(profile / "Home/b", "123456");
    write_file(real_home() / "Documents/big", std::string(5000, 'x'));
    // The 5000 bytes behind this link must not count, or a clone would seem to use the space of
    // the person's own documents.
    fs::create_directory_symlink(real_home() / "Documents", profile / "Home/Documents");
    write_file(home.root() / "menu/Work.desktop", "[Desktop Entry]\n");
    write_file(home.root() / "Icons/work.png", std::string(300, 'p'));
    write_file(home.root() / "Icons/work.ico", std::string(200, 'i'));
    fs::create_directory_symlink(profile, home.root() / "profile-link");

    CloneInstance clone;
    clone.id = uuid_v4();
    clone.shortcutPath = (home.root() / "menu/Work.desktop").string();
    clone.iconPngPath = (home.root() / "Icons/work.png").string();
    clone.iconIcoPath = (home.root() / "Icons/work.ico").string();
    clone.profileDirectoryPath = profile.string();
    // The shortcut text is 16 bytes with its line break, the profile 4 + 6 = 10 in two files, and
    // the icons 300 + 200 = 500, in total 526. The two flags say that the shortcut and the profile
    // exist.
    EXPECT_EQ(storage_breakdown(clone), (StorageBreakdown{16, 10, 500, 2, true, true, 16 + 10 + 500}));

    CloneInstance gone = clone;
    gone.shortcutPath = (home.root() / "menu/Deleted.desktop").string();
    gone.iconPngPath = (home.root() / "Icons/missing.png").string();
    gone.iconIcoPath = "";
    // The profile path is now a link to the full profile: its flag stays true while bytes and
    // files are zero.
    gone.profileDirectoryPath = (home.root() / "profile-link").string();
    EXPECT_EQ(storage_breakdown(gone), (StorageBreakdown{0, 0, 0, 0, false, true, 0}))
        << "a profile that is a link exists but counts nothing";

    gone.shortcutPath = "";
    // A regular file in place of the profile folder does not count as an existing profile, and its
    // 16 bytes are not added.
    gone.profileDirectoryPath = (home.root() / "menu/Work.desktop").string();
    EXPECT_EQ(storage_breakdown(gone), (StorageBreakdown{0, 0, 0, 0, false, false, 0}));

    // Many clones measured in parallel: each result in its clone's place,
    // the same as measuring each alone.
    std::vector<CloneInstance> many{clone, gone, CloneInstance{}};
    for (int index = 0; index < 40; ++index) {
        CloneInstance numbered = clone;
        numbered.profileDirectoryPath = (home.root() / ("many-" + std::to_string(index))).string();
        // Clone many-N gets N + 1 files spread over up to four folders; file 5, for example, goes
        // to 1/5. The sizes grow with both numbers, so answers put in the wrong place would not
        // match.
        for (int file = 0; file <= index; ++file)
            write_file(fs::path(numbered.profileDirectoryPath) / std::to_string(file % 4) / std::to_string(file),
                       std::string(static_cast<std::size_t>(index * 10 + file), 'z'));
        many.push_back(numbered);
    }
    const std::vector<StorageBreakdown> measured = storage_breakdowns(many);
    // Has to hold before the loop and the fixed places below index into measured.
    ASSERT_EQ(measured.size(), many.size());
    for (std::size_t index = 0; index < many.size(); ++index)
        EXPECT_EQ(measured[index], storage_breakdown(many[index])) << index;
    // Place 3 is many-0 with one file and place 42 is many-39 with forty. These fixed numbers
    // would catch a mistake that the single and the combined measurement share.
    EXPECT_EQ(measured[3].profileFileCount, 1u);
    EXPECT_EQ(measured[42].profileFileCount, 40u);
    EXPECT_TRUE(storage_breakdowns({}).empty());
}

}  // namespace
}  // namespace mirrovane::launcher
