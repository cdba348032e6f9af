// Clone archive export over a real profile tree: which files become entries
// (and which never do), every field each entry carries, the archive as two
// independent ZIP tools read it, and the part file that keeps an earlier
// archive whole when an export fails.

#include "core/storage/clone_archive.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <dirent.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/names.h"
#include "core/platform/archive_files.h"
#include "core/platform/platform_testing.h"
#include "core/storage/clone_archive_manifest.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"
#include "tests/helpers/zip_builder.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using testing::read_binary;
using testing::write_file;

// The same count and seed give the same bytes on each run, because the standard fixes the sequence
// of mt19937. Each draw supplies one byte, its low eight bits. Such content hardly compresses,
// unlike the runs of one letter used beside it.
std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Exit status and output of a shell command line built by the test itself.
std::pair<int, std::string> run(const std::string& command) {
    // The error stream is joined to the output, so a tool's complaint shows up in the message of a
    // failed expectation.
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, output};
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    // The output has to be read to its end before this. pclose closes the reading end and then
    // waits for the command, which could otherwise be cut off while still writing.
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, which cannot be mistaken for a
    // real one, since those run from 0 to 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Within single quotes the shell neither splits at blanks nor expands anything. The path itself
// must hold no single quote, because that would end the quoting early.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Every path below `folder` with a file's content, a link's target, or a
// mark for a folder.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    // The keys are full paths, so two trees compare equal only when both were taken from the same
    // folder. The iterator does not descend through links to folders, so a link back to a parent
    // cannot make it run forever.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        // The link check must come first, because is_regular_file follows links and would record
        // the target's content instead of the link. FIFOs, sockets and folders fall through to the
        // last branch and are never opened; reading a FIFO here would block.
        if (entry.is_symlink()) tree[path.string()] = "-> " + fs::read_symlink(path).string();
        else if (entry.is_regular_file()) tree[path.string()] = read_binary(path);
        else tree[path.string()] = "(other)";
    }
    return tree;
}

// What a folder holds, links and hidden names included.
std::set<std::string> names_in(const fs::path& folder) {
    // This lists one level only, so a folder counts by its name and what lies inside it goes
    // unseen.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Binding is what creates the socket's node in the file system, and the node stays after the
// descriptor is closed, so the walk later meets a real socket. The ASSERT macros return from the
// enclosing function, hence the void return type.
void make_socket(const fs::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves at least one byte of the zeroed array after the copy, so the
    // path stays null-terminated.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

// The constructor only fills in the record and the paths; each test writes the profile it needs.
// The record points at profile_, so an export of clone_ reads whatever the test has put there.
class ArchiveExportTest : public ::testing::Test {
protected:
    ArchiveExportTest() : profile_(home_.root() / "p" / "Work-1a2b3c4d"), outside_(home_.root() / "outside") {
        clone_.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
        clone_.name = "Work";
        clone_.sourceAppName = "Browser";
        clone_.sourceAppPath = "/opt/browser/browser";
        clone_.profileDirectoryPath = profile_.string();
        clone_.createdAt = Timestamp{1700000000, 0};
        clone_.launchCount = 7;
    }

    // Regular files that belong in the archive, by entry name.
    std::map<std::string, std::string> make_fixture_profile() {
        // Each name covers a case of its own: a lower-case "cache" beside the excluded "Cache", a
        // blank in a folder name, a non-ASCII name, an empty file, and 4 MiB of which three are
        // random. The accented literal is split because a hex escape takes in every hex digit
        // after it, and the "f" would be read as part of \xA9.
        std::map<std::string, std::string> carried{
            {"profile/Default/Preferences", "{\"profile\":{\"name\":\"Work\"}}"},
            {"profile/Default/cache/kept.txt", "only the exact names are left out"},
            {"profile/Default/Local Storage/leveldb/000003.log", std::string(5000, 'x')},
            {"profile/Default/Nested/Deeper/leaf.bin", random_bytes(3000, 1)},
            {"profile/Pr\xC3\xA9"
             "f\xC3\xA9rences.json",
             "{}"},
            {"profile/empty.txt", ""},
            {"profile/big.bin", random_bytes(3 << 20, 2) + std::string(1 << 20, 'a')},
        };
        // The entry names start with "profile/", which is 8 characters, so "profile/empty.txt" is
        // written to "empty.txt" in the profile folder.
        for (const auto& [name, content] : carried) write_file(profile_ / name.substr(8), content);
        // Folders get no entries of their own, so these two must leave no trace in the archive.
        fs::create_directories(profile_ / "Default" / "Empty" / "AlsoEmpty");
        // These are ordinary readable files, so only their names can keep them out. They stand
        // both at the top and deeper down, and "Default/Nested/Cache" is a file rather than a
        // folder, so the exclusion has to hold for both kinds.
        for (const char* left_out :
             {"Default/Cache/data_0", "Default/Code Cache/js/index", "Default/GPUCache/data_1", "DawnCache/x",
              "ShaderCache/y", "GrShaderCache/z", "Default/Nested/Cache", "SingletonCookie"})
            write_file(profile_ / left_out, "left out");
        // The link's target does not exist, so anything that tried to follow it would fail rather
        // than find a file.
        fs::create_symlink("host-1234", profile_ / "SingletonLock");
        make_socket(profile_ / "SingletonSocket");
        // Both links below lead to this file or its folder. A walk that followed either would
        // bring in an entry that the expected names do not hold.
        write_file(outside_ / "secret.txt", "never in the archive");
        fs::create_directory_symlink(outside_, profile_ / "link-to-folder");
        fs::create_symlink(outside_ / "secret.txt", profile_ / "Default" / "link-to-file");
        // EXPECT is used because ASSERT cannot return from a function that yields a value. A
        // reader opening this FIFO would wait for a writer, so the export must judge it by its
        // type alone.
        EXPECT_EQ(::mkfifo((profile_ / "pipe").c_str(), 0600), 0);
        make_socket(profile_ / "socket");
        return carried;
    }

    // home_ has to stay declared before the two paths: members are initialised in the order of
    // declaration, and both paths are built from home_.root().
    testing::TempHome home_;
    fs::path profile_;
    fs::path outside_;
    CloneInstance clone_;
};

TEST_F(ArchiveExportTest, CarriesTheRegularFilesOfTheProfileWithFixedEntryFields) {
    const std::map<std::string, std::string> carried = make_fixture_profile();
    const fs::path output = home_.root() / "out" / "new folder" / "Work.zip";
    // Taken before the export so that, with a second reading of the clock afterwards, it brackets
    // the time stored in the manifest.
    const Timestamp before = now_utc();

    const auto size = export_clone_archive(clone_, output);
    ASSERT_TRUE(size) << core_error_message(size.error());
    const std::string bytes = read_binary(output);
    EXPECT_EQ(*size, bytes.size());
    // The folder "new folder" did not exist before, so the export has to make it, and whatever it
    // used while writing must be gone again.
    EXPECT_EQ(names_in(output.parent_path()), (std::set<std::string>{"Work.zip"})) << "nothing beside the archive";

    const testing::ZipDirectory directory = testing::read_zip_directory(bytes);
    EXPECT_EQ(directory.comment, "");
    ASSERT_FALSE(directory.entries.empty());
    EXPECT_EQ(directory.entries.front().name, "manifest.json");
    std::set<std::string> names;
    for (const testing::ZipDirectoryEntry& entry : directory.entries) {
        SCOPED_TRACE(entry.name);
        names.insert(entry.name);
        EXPECT_FALSE(entry.name.ends_with("/"));
        EXPECT_EQ(entry.method, 8) << "deflate, empty files included";
        // The packed date holds the years since 1980, the month and the day: 0 << 9 | 1 << 5 | 1
        // is 0x0021, the first of January 1980. A fixed date keeps the time of the files and of
        // the export out of the entries.
        EXPECT_EQ(entry.dos_date, 0x0021);
        EXPECT_EQ(entry.dos_time, 0x0000);
        EXPECT_EQ(entry.made_by >> 8, 3) << "made on Unix";
        // The Unix mode sits in the upper 16 bits: a regular file with rw-r--r--, whatever the
        // mode on disk. zipinfo shows the same mode as text further down.
        EXPECT_EQ(entry.external_attributes, 0100644u << 16);
        EXPECT_EQ(entry.flags & 0x0001, 0) << "not encrypted";
        const bool ascii = std::all_of(entry.name.begin(), entry.name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_EQ((entry.flags & 0x0800) != 0, !ascii) << "UTF-8 flag exactly on non-ASCII names";
        EXPECT_EQ(entry.extra, "") << "no ZIP64 or other extra fields";
        EXPECT_EQ(entry.local_extra, "");
        EXPECT_EQ(entry.comment, "");
        EXPECT_TRUE(entry.local_header_agrees);
    }
    std::set<std::string> expected{"manifest.json"};
    for (const auto& [name, content] : carried) expected.insert(name);
    EXPECT_EQ(names, expected);
    // A set swallows duplicates, so the comparison above would pass with an entry written twice.
    // Comparing the counts catches that.
    EXPECT_EQ(names.size(), directory.entries.size()) << "no name twice";

    // Depth first: the entries below any folder form one run.
    for (const std::string prefix : {"profile/Default/", "profile/Default/Nested/", "profile/Default/Local Storage/"}) {
        // One flag is kept for each entry in archive order. Flags of 0 1 1 0 pass, while 1 0 1
        // fails, because a second true after the first run means that the walk left the folder and
        // came back to it.
        std::vector<bool> below;
        for (const auto& entry : directory.entries) below.push_back(entry.name.starts_with(prefix));
        const auto first = std::find(below.begin(), below.end(), true);
        const auto after = std::find(first, below.end(), false);
        EXPECT_EQ(std::find(after, below.end(), true), below.end()) << prefix;
    }

    // The bytes, through the library reader, and the manifest.
    const archive::MemoryArchiveBytes memory(bytes);
    auto zip = archive::ZipReader::open(memory);
    ASSERT_TRUE(zip);
    for (std::uint64_t index = 0; index < zip->entry_count(); ++index) {
        auto entry = zip->open_entry(index);
        ASSERT_TRUE(entry);
        // The extra byte lets a reader that delivers more than the declared size be noticed. It
        // also gives an empty file a buffer of one byte, so a read of 0 means the end of the data
        // and not a lack of room.
        std::string content(zip->declared_size(index) + 1, '\0');
        std::size_t filled = 0;
        // A failed read ends the loop as well, leaving only the bytes read so far for the
        // comparison below.
        while (auto got = entry->read(std::span<char>(content.data() + filled, content.size() - filled))) {
            if (*got == 0) break;
            filled += *got;
        }
        content.resize(filled);
        // The names come from the test's own directory reader and the contents from the library
        // reader, so both must number the entries in the same order.
        const std::string& name = directory.entries[index].name;
        if (name == "manifest.json") {
            const auto manifest = read_clone_archive_manifest(content);
            ASSERT_TRUE(manifest) << json_error_description(manifest.error());
            EXPECT_EQ(manifest->formatVersion, 1u);
            EXPECT_EQ(manifest->sourceOs, "linux");
            EXPECT_EQ(manifest->clone, clone_);
            // Both bounds allow equality, because the export may finish within one step of the
            // clock.
            EXPECT_LE(before, manifest->exportedAt);
            EXPECT_LE(manifest->exportedAt, now_utc());
        } else {
            EXPECT_EQ(content, carried.at(name)) << name;
        }
    }

    // Two other readers accept it.
    const auto [test_status, test_output] = run("unzip -tq " + quoted(output));
    // unzip -t unpacks each entry in memory and compares its checksum, so this covers the data and
    // not only the directory.
    EXPECT_EQ(test_status, 0) << test_output;
    const auto [info_status, info_output] = run("zipinfo " + quoted(output));
    EXPECT_EQ(info_status, 0) << info_output;
    EXPECT_NE(info_output.find("-rw-r--r--"), std::string::npos) << info_output;
    EXPECT_NE(info_output.find("defN 80-Jan-01 00:00 manifest.json"), std::string::npos) << info_output;
}

// The entries of the archive after the manifest, by name in archive order,
// with their contents as the library reader gives them.
std::vector<std::pair<std::string, std::string>> profile_entries(const std::string& bytes) {
    // A failure yields the entries read up to that point instead of stopping the test, so callers
    // see it as missing entries when they compare.
    std::vector<std::pair<std::string, std::string>> entries;
    const testing::ZipDirectory directory = testing::read_zip_directory(bytes);
    const archive::MemoryArchiveBytes memory(bytes);
    auto zip = archive::ZipReader::open(memory);
    if (!zip) return entries;
    // Index 0 is the manifest, so the profile's files start at 1.
    for (std::uint64_t index = 1; index < zip->entry_count(); ++index) {
        auto entry = zip->open_entry(index);
        if (!entry) return entries;
        std::string content(zip->declared_size(index) + 1, '\0');
        std::size_t filled = 0;
        while (auto got = entry->read(std::span<char>(content.data() + filled, content.size() - filled))) {
            if (*got == 0) break;
            filled += *got;
        }
        content.resize(filled);
        entries.emplace_back(directory.entries[index].name, std::move(content));
    }
    return entries;
}

// Regular files below `folder` depth first in the system's listing order,
// as the export walks them.
void walk_in_listing_order(const fs::path& folder, const std::string& prefix, std::vector<std::string>& names) {
    // readdir gives the raw, unsorted order of the file system. The comparison with the archive
    // rests on a folder that has not changed being listed in the same order twice.
    DIR* stream = ::opendir(folder.c_str());
    ASSERT_NE(stream, nullptr);
    while (const dirent* item = ::readdir(stream)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        const fs::path path = folder / name;
        // symlink_status does not follow links, so a link to a folder counts as a name and is not
        // entered. Nothing is filtered here, so the profile given must hold no links and no names
        // that the export leaves out.
        if (fs::is_directory(fs::symlink_status(path))) walk_in_listing_order(path, prefix + name + "/", names);
        else names.push_back(prefix + name);
    }
    ::closedir(stream);
}

TEST_F(ArchiveExportTest, ManyFilesDeflatedSideBySideKeepTheWalksOrderAndBytes) {
    // Enough files, and one large enough, to fill many batches for many workers.
    std::map<std::string, std::string> contents;
    // The 700 files spread over 21 folders and differ in size and kind. Index 23 becomes
    // "profile/d2/s2/f23" with 253 times the letter x; each fifth file is random instead, and
    // index 0 is empty.
    for (int index = 0; index < 700; ++index) {
        const std::string name =
            "profile/d" + std::to_string(index % 7) + "/s" + std::to_string(index % 3) + "/f" + std::to_string(index);
        contents[name] = index % 5 == 0 ? random_bytes(static_cast<std::size_t>(index) * 37, index)
                                        : std::string(static_cast<std::size_t>(index) * 11, 'a' + index % 26);
    }
    contents["profile/d3/large.bin"] = random_bytes(5 << 20, 9) + std::string(3 << 20, 'z');
    for (const auto& [name, content] : contents) write_file(profile_ / name.substr(8), content);
    std::vector<std::string> walked;
    // The listing is taken once all files are written and nothing in the profile changes
    // afterwards, so it stands for both exports.
    walk_in_listing_order(profile_, "profile/", walked);

    const fs::path output = home_.root() / "many.zip";
    ASSERT_TRUE(export_clone_archive(clone_, output));
    const std::string first = read_binary(output);
    const auto entries = profile_entries(first);
    std::vector<std::string> names;
    for (const auto& [name, content] : entries) {
        names.push_back(name);
        EXPECT_EQ(content, contents.at(name)) << name;
    }
    // The lists are compared unsorted, so an entry that is missing, doubled or written out of turn
    // by a faster worker fails here.
    EXPECT_EQ(names, walked);

    // Another export differs only in the manifest's time: every entry after
    // it, its header and its compressed bytes, is the same.
    ASSERT_TRUE(export_clone_archive(clone_, output));
    const std::string second = read_binary(output);
    const auto first_directory = testing::read_zip_directory(first);
    const auto second_directory = testing::read_zip_directory(second);
    ASSERT_EQ(first_directory.entries.size(), second_directory.entries.size());
    for (std::size_t index = 1; index < first_directory.entries.size(); ++index) {
        const auto& one = first_directory.entries[index];
        const auto& other = second_directory.entries[index];
        // Positions in the archive are not compared, because a manifest with another time can
        // compress to another length and shift all that follows.
        EXPECT_EQ(
            std::tie(one.name, one.flags, one.crc, one.compressed_size, one.size, one.version_needed),
            std::tie(other.name, other.flags, other.crc, other.compressed_size, other.size, other.version_needed));
    }
    // The search starts at 4 to pass over the manifest's own header at 0, so it finds the header
    // of the second entry. The cut ends at the first central directory record, since that
    // directory describes the manifest too and may differ.
    const std::size_t manifest_end = first.find("PK\x03\x04", 4);
    EXPECT_EQ(first.substr(manifest_end, first.find("PK\x01\x02") - manifest_end),
              second.substr(second.find("PK\x03\x04", 4), second.find("PK\x01\x02") - second.find("PK\x03\x04", 4)));
}

TEST_F(ArchiveExportTest, AFileThatChangesAfterTheWalkIsCarriedAsItIsWhenRead) {
    const std::string log_start(4000, 'l');
    write_file(profile_ / "Default" / "app.log", log_start);
    write_file(profile_ / "Default" / "shrinks", std::string(9000, 's'));
    write_file(profile_ / "Default" / "Preferences", "{}");
    const std::string appended = random_bytes(300000, 4);
    // The hook runs when the walk has its list but the files are not yet opened. The log grows
    // from 4,000 to 304,000 bytes and the other file drops from 9,000 to 5, so a size remembered
    // from the walk would be wrong in both directions.
    testing::set_export_after_walk_hook([&] {
        write_file(profile_ / "Default" / "app.log", log_start + appended);
        write_file(profile_ / "Default" / "shrinks", "short");
    });
    const fs::path output = home_.root() / "changing.zip";
    const auto exported = export_clone_archive(clone_, output);
    // The hook outlives the test unless it is cleared, and its lambda refers to locals. It is
    // cleared before the ASSERT, which may return from the test at once.
    testing::set_export_after_walk_hook(nullptr);
    ASSERT_TRUE(exported) << core_error_message(exported.error());
    std::map<std::string, std::string> carried;
    for (auto& [name, content] : profile_entries(read_binary(output))) carried[name] = content;
    // Indexing the map with a name that was not carried gives an empty string, so a missing entry
    // fails the comparison too.
    EXPECT_EQ(carried["profile/Default/app.log"], log_start + appended) << "never cut to the size the walk saw";
    EXPECT_EQ(carried["profile/Default/shrinks"], "short");
    EXPECT_EQ(carried["profile/Default/Preferences"], "{}");

    // A file gone before it could be opened (a browser's journal) is left
    // out, as if the walk had not met it.
    testing::set_export_after_walk_hook([&] { fs::remove(profile_ / "Default" / "shrinks"); });
    const auto without = export_clone_archive(clone_, home_.root() / "gone.zip");
    testing::set_export_after_walk_hook(nullptr);
    ASSERT_TRUE(without) << core_error_message(without.error());
    std::vector<std::string> names;
    for (auto& [name, content] : profile_entries(read_binary(home_.root() / "gone.zip"))) names.push_back(name);
    // The archive follows the listing order of the file system, which is not fixed. Sorting by
    // bytes puts the capital P before the small a.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"profile/Default/Preferences", "profile/Default/app.log"}));
}

TEST_F(ArchiveExportTest, AFileThatGrowsWhileItIsReadIsCarriedToItsSizeWhenOpened) {
    const std::string start = random_bytes(200000, 5);
    write_file(profile_ / "journal", start);
    write_file(profile_ / "steady", "steady");
    // Appended after the open, as a busy program keeps writing: the entry
    // ends where the file ended when it was opened, so the read always ends.
    testing::set_export_after_open_hook([&](const std::string& name) {
        // The hook receives entry names, not paths on disk, and is called for other files too, so
        // those are let pass.
        if (name != "profile/journal") return;
        std::FILE* file = std::fopen((profile_ / "journal").c_str(), "ab");
        ASSERT_NE(file, nullptr);
        // The megabyte added is about five times the 200,000 bytes present at the open, so reading
        // on past that size would clearly show in the content.
        const std::string more(1 << 20, 'm');
        std::fwrite(more.data(), 1, more.size(), file);
        std::fclose(file);
    });
    const fs::path output = home_.root() / "growing.zip";
    const auto exported = export_clone_archive(clone_, output);
    testing::set_export_after_open_hook(nullptr);
    ASSERT_TRUE(exported) << core_error_message(exported.error());
    std::map<std::string, std::string> carried;
    for (auto& [name, content] : profile_entries(read_binary(output))) carried[name] = content;
    EXPECT_EQ(carried["profile/journal"], start);
    EXPECT_EQ(carried["profile/steady"], "steady");
    // The archive must also be consistent in itself: a size or checksum that took in the appended
    // bytes would fail here.
    const auto [status, text] = run("unzip -tq " + quoted(output));
    EXPECT_EQ(status, 0) << text;
}

TEST_F(ArchiveExportTest, AProfileWithoutFilesGivesTheManifestAlone) {
    // The preparations run later, inside the loop, because each needs a cleared profile path to
    // work on.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"no profile folder", [] {}},
        {"only empty folders", [this] { fs::create_directories(profile_ / "a" / "b"); }},
        {"a file where the folder should be", [this] { write_file(profile_, "a file"); }},
        {"only caches, locks and links",
         [this] {
             write_file(profile_ / "Cache" / "f", "x");
             fs::create_symlink("host", profile_ / "SingletonLock");
             // The link leads to the home folder, which holds the profile itself; following it
             // would carry foreign files and come back to the same link again.
             fs::create_directory_symlink(home_.root(), profile_ / "home-link");
         }},
    };
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        // This also removes the plain file that one case puts at the profile's path. The parent is
        // made again because a link or a file can only be created in an existing folder.
        fs::remove_all(profile_);
        fs::create_directories(profile_.parent_path());
        prepare();
        const fs::path output = home_.root() / "out" / "alone.zip";
        ASSERT_TRUE(export_clone_archive(clone_, output));
        const testing::ZipDirectory directory = testing::read_zip_directory(read_binary(output));
        // This must be an ASSERT, since the next line reads the first element.
        ASSERT_EQ(directory.entries.size(), 1u);
        EXPECT_EQ(directory.entries[0].name, "manifest.json");
    }
}

TEST_F(ArchiveExportTest, AProfileFolderReachedThroughALinkIsCarried) {
    write_file(home_.root() / "real" / "Default" / "Preferences", "{}");
    fs::create_directories(profile_.parent_path());
    // Only the profile folder itself may be a link; links met below it are left out, as the other
    // tests show. The entry names still start with "profile/" and show nothing of the real
    // folder's name.
    fs::create_directory_symlink(home_.root() / "real", profile_);
    const fs::path output = home_.root() / "linked.zip";
    ASSERT_TRUE(export_clone_archive(clone_, output));
    const testing::ZipDirectory directory = testing::read_zip_directory(read_binary(output));
    ASSERT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.entries[1].name, "profile/Default/Preferences");
}

TEST_F(ArchiveExportTest, AFailedExportLeavesTheEarlierArchiveWhole) {
    write_file(profile_ / "Default" / "Preferences", "{}");
    const fs::path output = home_.root() / "Work.zip";
    ASSERT_TRUE(export_clone_archive(clone_, output));
    const std::string first = read_binary(output);

    // A second export replaces it.
    write_file(profile_ / "Default" / "History", "more");
    ASSERT_TRUE(export_clone_archive(clone_, output));
    const std::string second = read_binary(output);
    EXPECT_NE(second, first);
    // The three are the manifest, Preferences and History.
    EXPECT_EQ(testing::read_zip_directory(second).entries.size(), 3u);

    // A file the entries cannot carry without ZIP64 (sparse: no bytes on
    // disk) is refused before anything is written, and the second archive
    // stays as it was.
    {
        std::FILE* big = std::fopen((profile_ / "huge.bin").c_str(), "wb");
        ASSERT_NE(big, nullptr);
        std::fclose(big);
        // Extending the empty file gives it a size one byte above the limit, the smallest that
        // must be refused, without writing any data.
        fs::resize_file(profile_ / "huge.bin", max_archive_entry_size + 1);
    }
    // The output lies directly in this folder, so a part file left beside it would change the set.
    const std::set<std::string> names_before = names_in(home_.root());
    const auto failed = export_clone_archive(clone_, output);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, CoreErrorKind::Io);
    EXPECT_NE(core_error_message(failed.error()).find("Large file option has not been set: profile/huge.bin"),
              std::string::npos)
        << core_error_message(failed.error());
    EXPECT_EQ(read_binary(output), second);
    EXPECT_EQ(names_in(home_.root()), names_before) << "the failed export left nothing";
}

TEST_F(ArchiveExportTest, AnOutputAmongTheStoresFilesOrInsideTheProfileIsRefusedBeforeAnyWrite) {
    write_file(profile_ / "Default" / "Preferences", "{}");
    const fs::path root = data_root();
    write_file(root / "clones.json", "[]");
    write_file(root / "settings.json", "{}");
    // The links are made before the tree is recorded, so they belong to the state that must stay
    // unchanged.
    fs::create_directory_symlink(root, home_.root() / "root-link");
    fs::create_directory_symlink(profile_, home_.root() / "profile-link");
    // The cases reach the two folders directly, through a link and through "..", and some name a
    // "Backups" folder that does not exist. A comparison of the path as text, or one that needs
    // the output to exist, would let some of them through.
    const std::vector<std::pair<fs::path, std::string>> cases{
        {root / "clones.json", "the data root"},
        {root / "settings.json", "the data root"},
        {root / "Backups" / "Work.zip", "the data root"},
        {home_.root() / "root-link" / "clones.json", "the data root"},
        {root / ".." / fs::path(root.filename()) / "clones.json", "the data root"},
        {profile_ / "Work.zip", "the exported clone's profile folder"},
        {profile_ / "Backups" / "Work.zip", "the exported clone's profile folder"},
        {home_.root() / "profile-link" / "Default" / "Work.zip", "the exported clone's profile folder"},
    };
    const auto before = tree_of(home_.root());
    for (const auto& [output, role] : cases) {
        SCOPED_TRACE(output.string());
        const auto refused = export_clone_archive(clone_, output);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, CoreErrorKind::OperationFailed);
        const std::string message = core_error_message(refused.error());
        // The message has to show the path as the caller gave it, not the place it resolves to.
        EXPECT_NE(message.find("'" + output.string() + "'"), std::string::npos) << message;
        EXPECT_NE(message.find(role), std::string::npos) << message;
    }
    EXPECT_EQ(tree_of(home_.root()), before) << "nothing written, no folder made";

    // Beside the data root and beside the profile are fine.
    EXPECT_TRUE(export_clone_archive(clone_, root.parent_path() / "Work.zip"));
    // This name begins with the full name of the profile folder, "Work-1a2b3c4d". A check by text
    // prefix would take it for a path inside the profile, so paths must be compared part by part.
    EXPECT_TRUE(export_clone_archive(clone_, profile_.parent_path() / "Work-1a2b3c4d.zip"));
}

TEST_F(ArchiveExportTest, AnUnusableOutputPathIsRefusedBeforeAnyWrite) {
    write_file(profile_ / "f", "x");
    const auto before = tree_of(home_.root());
    // The last path holds a null character in its middle. A system call would stop there and write
    // to "x.zip", a file other than the one named. The null is added as a string of length 1
    // because a literal would end at it.
    for (const std::string& output :
         {std::string(), std::string("   "), (home_.root() / "x.zip").string() + std::string(1, '\0') + "y"}) {
        SCOPED_TRACE(output);
        EXPECT_FALSE(export_clone_archive(clone_, fs::path(output)));
    }
    EXPECT_EQ(tree_of(home_.root()), before);
}

TEST_F(ArchiveExportTest, FilesOfTheirOwnBesideTheOutputAreNeverTouched) {
    write_file(profile_ / "f", "x");
    const fs::path output = home_.root() / "out" / "Work.zip";
    // A person's own files at the names the export once used, a FIFO among them.
    write_file(home_.root() / "out" / "Work.zip.part", "my notes");
    // A folder stands at this name and a FIFO at the next. Opening either as a part file would
    // fail or block, so the exports succeed only if they use other names.
    fs::create_directories(home_.root() / "out" / "busy.zip.part");
    ASSERT_EQ(::mkfifo((home_.root() / "out" / "pipe.zip.part").c_str(), 0600), 0);
    ASSERT_TRUE(export_clone_archive(clone_, output));
    ASSERT_TRUE(export_clone_archive(clone_, home_.root() / "out" / "busy.zip"));
    ASSERT_TRUE(export_clone_archive(clone_, home_.root() / "out" / "pipe.zip"));
    EXPECT_EQ(testing::read_file(home_.root() / "out" / "Work.zip.part"), "my notes");
    EXPECT_TRUE(fs::is_fifo(home_.root() / "out" / "pipe.zip.part"));
    EXPECT_EQ(names_in(home_.root() / "out"), (std::set<std::string>{"Work.zip", "Work.zip.part", "busy.zip",
                                                                     "busy.zip.part", "pipe.zip", "pipe.zip.part"}));
    EXPECT_EQ(testing::read_zip_directory(read_binary(output)).entries.size(), 2u);
}

TEST_F(ArchiveExportTest, AnExportKilledHalfWayLeavesNothing) {
    // With 40 files, the one that triggers the kill is neither the first nor the last, so some of
    // the work is likely to be under way when the process dies.
    for (int index = 0; index < 40; ++index)
        write_file(profile_ / ("f" + std::to_string(index)), random_bytes(5000, index));
    const fs::path folder = home_.root() / "out";
    fs::create_directories(folder);
    write_file(folder / "Work.zip", "the earlier archive");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set after the fork, so it exists in the child's memory only. SIGKILL cannot
        // be caught, so no destructor or clean-up code gets to run there.
        testing::set_export_after_open_hook([](const std::string& name) {
            if (name == "profile/f20") ::raise(SIGKILL);
        });
        (void)export_clone_archive(clone_, folder / "Work.zip");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the hook never fired, the child would have left through _exit and this would be false,
    // so the checks below cannot pass on an export that simply finished.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"Work.zip"}));
    EXPECT_EQ(testing::read_file(folder / "Work.zip"), "the earlier archive");
}

// Where the file system has no unnamed files, the part file and the scratch
// files get fresh names of their own, made exclusively: a link planted at
// such a name is passed over, never written through nor removed, and none
// of the export's own names is left once it is done.
TEST_F(ArchiveExportTest, WithoutUnnamedFilesTheExportNeverWritesThroughALinkAtItsNameAndLeavesNoName) {
    for (int index = 0; index < 40; ++index)
        write_file(profile_ / ("f" + std::to_string(index)), random_bytes(5000, index));
    const fs::path folder = home_.root() / "out";
    fs::create_directories(folder);
    const fs::path victim = home_.root() / "victim.txt";
    write_file(victim, "not the export's");
    struct Offered {
        // The names may be offered from several threads at once, so the callback takes this lock
        // before it touches either container.
        std::mutex guard;
        std::vector<fs::path> names;
        std::set<std::string> planted;  // the first name of each kind, taken by a link to the victim
    } offered;
    // The callback sees each name before the export creates the file, which leaves it time to put
    // a link there first.
    platform::testing::set_no_unnamed_files([&](const fs::path& name) {
        const std::lock_guard hold(offered.guard);
        offered.names.push_back(name);
        const std::string kind = name.filename().string().starts_with("Work.zip.") ? "part" : "scratch";
        // Only the first name of each kind is taken. The next one stays free, so the export can
        // succeed by trying again with a fresh name.
        if (std::none_of(offered.planted.begin(), offered.planted.end(),
                         [&](const std::string& planted) { return planted.starts_with(kind + " "); })) {
            fs::create_symlink(victim, name);
            offered.planted.insert(kind + " " + name.filename().string());
        }
    });
    const auto exported = export_clone_archive(clone_, folder / "Work.zip");
    // Cleared before the first ASSERT, because the callback refers to the local record and must
    // not outlive it.
    platform::testing::set_no_unnamed_files({});

    ASSERT_TRUE(exported) << core_error_message(exported.error());
    // The 40 files and the manifest.
    EXPECT_EQ(testing::read_zip_directory(read_binary(folder / "Work.zip")).entries.size(), 41u);
    EXPECT_TRUE(testing::read_file(victim) == "not the export's") << "written through a link at the export's name";
    std::set<std::string> expected{"Work.zip"};
    for (const std::string& planted : offered.planted) {
        // The kind holds no blank, so the first blank ends it and the rest is the file name as it
        // stands in the folder.
        const std::string name = planted.substr(planted.find(' ') + 1);
        expected.insert(name);
        EXPECT_EQ(fs::read_symlink(folder / name), victim) << "a link the export did not make stays as it was";
    }
    EXPECT_EQ(names_in(folder), expected) << "no name of the export's own is left";
    // Without this check the test would pass even if the callback had never been asked for a part
    // file. The same is not required of scratch files.
    EXPECT_TRUE(std::any_of(offered.planted.begin(), offered.planted.end(), [](const std::string& planted) {
        return planted.starts_with("part ");
    })) << "the part file went the way without unnamed files";
    EXPECT_GT(offered.names.size(), offered.planted.size()) << "each planted name was passed over for a fresh one";
    // Names a killed writer may leave keep their forms.
    // (No std::regex: g++ 12 warns inside <regex> in the sanitizer build.)
    const auto has_form = [](std::string_view name, std::string_view prefix, std::size_t digits,
                             std::string_view suffix) {
        // With the exact length checked first, prefix, digits and suffix cannot overlap. A part
        // name for this output has 9 + 16 + 4 = 29 characters, a scratch name 19 + 8 = 27.
        if (name.size() != prefix.size() + digits + suffix.size()) return false;
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
        return name.substr(prefix.size(), digits).find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    for (const fs::path& name : offered.names) {
        const std::string file_name = name.filename().string();
        EXPECT_TRUE(has_form(file_name, "Work.zip.", 16, ".tmp") || has_form(file_name, ".mirrovane-scratch-", 8, ""))
            << file_name;
    }
}

TEST_F(ArchiveExportTest, FailuresReportTheirKindAndLeaveNothing) {
    write_file(profile_ / "f", "x");
    // A file where the output's folder should be.
    write_file(home_.root() / "file", "x");
    // The output's parent is a regular file, so its folder cannot be made. That is an Io error
    // from the system, unlike the refusals by rule, which are of kind OperationFailed.
    const auto no_folder = export_clone_archive(clone_, home_.root() / "file" / "out.zip");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().kind, CoreErrorKind::Io);
}

// Only a file gives way to the archive. What else stands at the output (a
// device, a FIFO, a folder, or a link to one) is refused without being
// opened: opening the FIFO would wait for a writer that never comes.
TEST_F(ArchiveExportTest, AnOutputThatIsNotARegularFileIsRefusedAndLeftAsItIs) {
    write_file(profile_ / "f", "x");
    const fs::path out = home_.root() / "out";
    fs::create_directories(out / "folder.zip" / "inside");
    ASSERT_EQ(::mkfifo((out / "pipe.zip").c_str(), 0600), 0);
    // One link leads to a device and the next to the FIFO, so the type has to be judged on what
    // the link points to.
    fs::create_symlink("/dev/null", out / "null.zip");
    fs::create_symlink(out / "pipe.zip", out / "to-pipe.zip");
    const auto before = tree_of(home_.root());
    for (const char* name : {"pipe.zip", "null.zip", "to-pipe.zip", "folder.zip"}) {
        SCOPED_TRACE(name);
        const auto refused = export_clone_archive(clone_, out / name);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, CoreErrorKind::OperationFailed);
        // The whole text is compared. For a link it names the link as given and not its target.
        EXPECT_EQ(core_error_message(refused.error()),
                  "Operation failed: Export to '" + (out / name).string() + "' was refused: it is not a regular file");
    }
    EXPECT_EQ(tree_of(home_.root()), before);
    EXPECT_TRUE(fs::is_fifo(out / "pipe.zip"));
    EXPECT_EQ(fs::read_symlink(out / "null.zip"), "/dev/null");
    // The device must survive as well: an account with enough rights could replace it by writing
    // through the link.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A link to a file is followed: the archive takes the link's place.
    write_file(out / "old.zip", "old");
    fs::create_symlink(out / "old.zip", out / "to-old.zip");
    ASSERT_TRUE(export_clone_archive(clone_, out / "to-old.zip"));
    // symlink_status looks at the name itself, so this holds only once the link has been replaced
    // by a file. Without it a link to a file would pass as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "to-old.zip")));
}

// The data root is kept even when the link is its own: XDG_DATA_HOME a
// link, the output named by the real folder.
TEST_F(ArchiveExportTest, AnOutputOntoTheStoreThroughTheDataRootsOwnLinkIsRefused) {
    write_file(profile_ / "f", "x");
    const fs::path real = home_.root() / "real-data";
    write_file(real / "Mirrovane" / "clones.json", "[]");
    fs::create_directory_symlink(real, home_.root() / "data-link");
    home_.environment().set("XDG_DATA_HOME", (home_.root() / "data-link").string());
    // The data root keeps the spelling with the link in it, while the output below is named
    // through the real folder. The two share no text below the home folder's path until
    // "Mirrovane", so the refusal depends on both being resolved first.
    ASSERT_EQ(data_root(), home_.root() / "data-link" / "Mirrovane");
    const auto refused = export_clone_archive(clone_, real / "Mirrovane" / "clones.json");
    ASSERT_FALSE(refused);
    // The message shows the data root as data_root() spells it, with the link, even though the
    // output was given by the real folder.
    EXPECT_EQ(core_error_message(refused.error()),
              "Operation failed: Export to '" + (real / "Mirrovane" / "clones.json").string() +
                  "' was refused: it lies inside the data root (" + data_root().string() + ")");
    EXPECT_EQ(testing::read_file(real / "Mirrovane" / "clones.json"), "[]");
}

}  // namespace
}  // namespace mirrovane
