// The folder-handle walk that removal, copies, size counts, cache cleaning
// and export share: what it reports, what it never enters or opens.

#include "core/platform/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/helpers/temp_home.h"

namespace mirrovane::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The switch has no default, so a compiler can warn when a new kind lacks a word here. The words
// are part of the event texts compared below.
const char* kind_name(EntryKind kind) {
    switch (kind) {
        case EntryKind::File: return "file";
        case EntryKind::Directory: return "folder";
        case EntryKind::Link: return "link";
        case EntryKind::MountPoint: return "mount";
        case EntryKind::Other: return "other";
    }
    return "?";
}

// Records each event as "visit|leave relative kind size depth".
class RecordingVisitor final : public TreeVisitor {
public:
    // The root's relative path is empty, so its event has two blanks in a row: "visit  folder 0
    // 0".
    Expected<WalkStep, IoError> visit(const WalkEntry& entry, const DirectoryHandle&) override {
        events.push_back("visit " + entry.relative.string() + " " + kind_name(entry.status.kind) + " " +
                         std::to_string(entry.status.size) + " " + std::to_string(entry.depth));
        // The choice rests on the entry's own name, at any depth. A folder answered with
        // SkipChildren gets no leave event either.
        return entry.name == "skipped" ? WalkStep::SkipChildren : WalkStep::Continue;
    }
    // Called once a folder's children are done; the empty braces mean success and let the walk go
    // on.
    Expected<void, IoError> leave(const WalkEntry& entry, const DirectoryHandle&) override {
        events.push_back("leave " + entry.relative.string());
        return {};
    }
    // Kept in the order of the calls, which the position checks rely on.
    std::vector<std::string> events;
};

// The tree has a normal folder, a skipped one, a link leading outside and a FIFO. Neither hidden
// nor secret may show up in the events.
TEST(TreeWalkTest, ReportsEveryEntryOnceAndEntersOnlyRealFolders) {
    testing::TempHome home;
    const fs::path root = home.root() / "tree";
    write_file(root / "sub/data", "12345");
    write_file(root / "skipped/hidden", "x");
    write_file(home.root() / "outside/secret", "s");
    fs::create_directory_symlink(home.root() / "outside", root / "sub/link");
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

    RecordingVisitor visitor;
    // The added slash leaves the path without a last name, so the walk has to cope with that
    // spelling of a root.
    ASSERT_TRUE(walk_tree(root.string() + "/", visitor));
    std::vector<std::string> events = visitor.events;
    // Within a folder the order is the file system's; compare as sets per folder.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "visit  folder 0 0");
    EXPECT_EQ(events.back(), "leave ");
    std::sort(events.begin(), events.end());
    // Eight events in all. sub/data is five bytes at depth 2, the link is reported with size 0 and
    // not entered, and skipped has a visit but no leave.
    EXPECT_EQ(events, (std::vector<std::string>{"leave ", "leave sub", "visit  folder 0 0", "visit pipe other 0 1",
                                                "visit skipped folder 0 1", "visit sub folder 0 1",
                                                "visit sub/data file 5 2", "visit sub/link link 0 2"}));
    // Searches the unsorted events. A missing event would give the position past the end, but the
    // comparison above has already covered each text used here.
    const auto position = [&](const std::string& event) {
        return std::find(visitor.events.begin(), visitor.events.end(), event) - visitor.events.begin();
    };
    EXPECT_LT(position("visit sub folder 0 1"), position("visit sub/data file 5 2"));
    EXPECT_GT(position("leave sub"), position("visit sub/data file 5 2"));

    RecordingVisitor missing;
    const auto result = walk_tree(home.root() / "nothing-here", missing);
    ASSERT_FALSE(result) << "by default an unreadable root is an error";
    EXPECT_EQ(result.error().os_code, ENOENT);
    // The root fails before anything is reported, so the visitor never sees a half-started walk.
    EXPECT_TRUE(missing.events.empty());
    EXPECT_FALSE(walk_tree("/", missing)) << "a root needs a name of its own";
}

// A handle's listing starts from the folder's start every time, also after
// a move and over more entries than one read of the system takes.
TEST(TreeWalkTest, EveryListingOfAHandleGivesEveryName) {
    testing::TempHome home;
    const fs::path folder = home.root() / "many";
    std::vector<std::string> expected;
    // The 3000 names come to about 110,000 characters, so a listing has to loop over several reads
    // and join the results.
    for (int index = 0; index < 3000; ++index) {
        expected.push_back("a-name-long-enough-to-fill-reads-" + std::to_string(index));
        write_file(folder / expected.back(), "");
    }
    std::sort(expected.begin(), expected.end());
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };

    auto handle = DirectoryHandle::open(folder);
    ASSERT_TRUE(handle);
    // value_or turns a failed listing into an empty one, which then fails the comparison instead
    // of being read as a result.
    EXPECT_EQ(sorted(handle->list().value_or(std::vector<std::string>{})), expected) << "first listing";
    // The read position belongs to the open folder, so without going back to the start this second
    // listing would come out empty.
    EXPECT_EQ(sorted(handle->list().value_or(std::vector<std::string>{})), expected) << "second listing";
    DirectoryHandle moved = std::move(*handle);
    const auto entries = moved.list_with_kinds();
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const ListedEntry& entry : *entries) {
        names.push_back(entry.name);
        // The kind is optional because some file systems do not give it with the name; a caller
        // then has to look it up itself.
        EXPECT_TRUE(!entry.kind || *entry.kind == EntryKind::File) << entry.name;
    }
    EXPECT_EQ(sorted(names), expected) << "listing of a moved handle";
    auto reopened = moved.reopen();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(sorted(reopened->list().value_or(std::vector<std::string>{})), expected) << "reopened";
}

// The folder is opened by path once, and the entries are then reached by single names relative to
// that handle.
TEST(TreeWalkTest, HandlesNeverReadOrWriteThroughALink) {
    testing::TempHome home;
    const fs::path folder = home.root() / "folder";
    write_file(folder / "plain", "plain");
    write_file(home.root() / "target", "untouched");
    fs::create_symlink(home.root() / "target", folder / "link");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);

    auto handle = DirectoryHandle::open(folder);
    ASSERT_TRUE(handle);
    auto plain = handle->open_file("plain");
    ASSERT_TRUE(plain);
    char buffer[16];
    // The buffer has room for 16 bytes and the file holds five, so a short read is a normal
    // result.
    EXPECT_EQ(plain->read_some(buffer).value_or(0), 5u);

    EXPECT_FALSE(handle->open_file("link")) << "a link is not read through";
    // A plain blocking open would wait here for a writer, so the refusal also has to come without
    // hanging.
    EXPECT_FALSE(handle->open_file("pipe")) << "only regular files are read";
    EXPECT_FALSE(handle->create_file("link", 0600)) << "a link at the destination is not written through";
    EXPECT_FALSE(handle->open_folder("link"));
    EXPECT_EQ(read_file(home.root() / "target"), "untouched");
    // A name must be one plain step: ".." or a slash would lead out of the folder that the handle
    // stands for.
    for (const char* name : {"..", ".", "", "sub/../../target"}) EXPECT_FALSE(handle->open_file(name)) << name;

    auto made = handle->make_folder("made", 0700);
    ASSERT_TRUE(made);
    auto created = made->create_file("new", 0600);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->write_all("written"));
    // created is still open here, so write_all must have handed its bytes to the system and not
    // kept them in a buffer.
    EXPECT_EQ(read_file(folder / "made/new"), "written");
}

}  // namespace
}  // namespace mirrovane::platform
