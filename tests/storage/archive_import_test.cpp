// Clone archive import: the entry-name rules, a round trip through the
// export, and hostile archives made by the test ZIP builder, each refused
// with its exact message and without a byte written outside the new
// profile folder (before the checks are done, without a byte written at all).

#include "core/storage/clone_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/models/names.h"
#include "core/storage/clone_archive_manifest.h"
#include "core/storage/clone_store.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"
#include "tests/helpers/zip_builder.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntrySpec;

// The cast comes before the shift because a plain 8 << 30 would overflow a 32-bit int. The value
// is 2^33, or 8589934592 bytes, and the size-limit cases below are counted from it.
constexpr std::uint64_t gib8 = std::uint64_t{8} << 30;

// The code under test appends the entry name exactly as it stood in the archive, not in its
// cleaned form, so a row expects one of these prefixes plus its own raw name.
const std::string traversal = "Archive error: Rejected Zip-Slip traversal entry: ";
const std::string unsafe = "Archive error: Rejected unsafe Zip-Slip entry path: ";
const std::string drive = "Archive error: Rejected drive-qualified archive path: ";

// An empty message is what marks a row as accepted. An empty result can't do that, because "" and
// "./." are accepted and reduce to an empty path.
TEST(SanitizeArchiveEntryPath, KeepsPlainComponentsAndNamesTheRejectedEntry) {
    using archive::EntryNameRules;
    constexpr EntryNameRules windows = EntryNameRules::Windows;
    constexpr EntryNameRules posix = EntryNameRules::Posix;
    struct Case {
        EntryNameRules rules;
        std::string name;
        std::string result;   // when accepted
        std::string message;  // when refused
    };
    // The explicit length keeps the NUL: 8 bytes for "profile/", then a, NUL and b make 11.
    // Without it the string would end at the NUL and become "profile/a", an ordinary name that is
    // accepted.
    const std::string nul_name("profile/a\0b", 11);
    // Under the Windows rules a first piece made of one letter and a colon gets the traversal
    // message, while a colon elsewhere, or after a digit as in "1:x", gets the drive message. Dots
    // count only as a whole piece, so "..b" and "c.." pass. Empty pieces and "." are dropped, and
    // a backslash separates like a slash.
    const std::vector<Case> cases{
        {windows, "", "", ""},
        {windows, "manifest.json", "manifest.json", ""},
        {windows, "profile/./a/b", "profile/a/b", ""},
        {windows, "profile//a///b/", "profile/a/b", ""},
        {windows, "profile\\Default\\Preferences", "profile/Default/Preferences", ""},
        {windows, "a/..b/c..", "a/..b/c..", ""},
        {windows, "./.", "", ""},
        {windows, "../evil", "", traversal + "../evil"},
        {windows, "profile/a/../../evil", "", traversal + "profile/a/../../evil"},
        {windows, "C:evil", "", traversal + "C:evil"},
        {windows, "c:data/x", "", traversal + "c:data/x"},
        {windows, "C:/Windows", "", traversal + "C:/Windows"},
        {windows, "/evil", "", unsafe + "/evil"},
        {windows, "\\evil", "", unsafe + "\\evil"},
        {windows, nul_name, "", unsafe + nul_name},
        {windows, "profile/a:b", "", drive + "profile/a:b"},
        {windows, "1:x", "", drive + "1:x"},
        // The first offending piece decides.
        {windows, "profile/a:b/../x", "", drive + "profile/a:b/../x"},
        {windows, "../a:b", "", traversal + "../a:b"},
        // On Linux a colon and a backslash are ordinary characters; only a
        // first piece that reads as a drive is refused.
        {posix, "profile/Screenshot from 2019-05-06 12:34:56.png", "profile/Screenshot from 2019-05-06 12:34:56.png",
         ""},
        {posix, "profile/a\\b\\", "profile/a\\b\\", ""},
        {posix, "profile/C:/x", "profile/C:/x", ""},
        {posix, "1:x", "1:x", ""},
        {posix, "\\evil", "\\evil", ""},
        {posix, "profile\\Default", "profile\\Default", ""},
        {posix, "C:evil", "", traversal + "C:evil"},
        {posix, "c:/x", "", traversal + "c:/x"},
        {posix, "profile/../../a:b", "", traversal + "profile/../../a:b"},
        {posix, "/evil", "", unsafe + "/evil"},
        {posix, nul_name, "", unsafe + nul_name},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = sanitize_archive_entry_path(row.name, row.rules);
        if (row.message.empty()) {
            // This has to be an ASSERT because the next line dereferences the result. A failure
            // here ends the whole test, so the rows after it don't run; the trace names the row.
            ASSERT_TRUE(result) << core_error_message(result.error());
            EXPECT_EQ(result->generic_string(), row.result);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, CoreErrorKind::Archive);
            EXPECT_EQ(core_error_message(result.error()), row.message);
        }
    }
    // The import tests below go through the native rules and use names such as "a:b" and
    // "back\slash", so they hold only where those rules are the Posix ones.
    EXPECT_EQ(archive::native_entry_name_rules(), posix);
}

TEST(SanitizeArchiveEntryPath, WhatFollowsProfileIsJudgedOnItsOwn) {
    using archive::EntryNameRules;
    // Under the Posix rules its first piece is a file name ("C:x"), never a
    // drive; under both a leading separator stays refused.
    const auto posix = archive::sanitize_profile_entry_remainder("C:x/d:e", EntryNameRules::Posix);
    // The whole-name check refuses a leading "C:x" under either set of rules. Here the text is
    // what comes after "profile/", so the same piece is an ordinary file name under Posix.
    ASSERT_TRUE(posix);
    EXPECT_EQ(posix->generic_string(), "C:x/d:e");
    EXPECT_FALSE(archive::sanitize_profile_entry_remainder("C:x", EntryNameRules::Windows));
    EXPECT_EQ(core_error_message(archive::sanitize_profile_entry_remainder("/a", EntryNameRules::Posix).error()),
              unsafe + "/a");
    // The trailing separator decides between folder and file. Under Posix "a\" is a file whose
    // name ends in a backslash, which the export round trip further down relies on for its entry
    // "trailing\".
    EXPECT_TRUE(archive::is_folder_entry("a\\", EntryNameRules::Windows));
    EXPECT_FALSE(archive::is_folder_entry("a\\", EntryNameRules::Posix));
    EXPECT_TRUE(archive::is_folder_entry("a/", EntryNameRules::Posix));
}

// Every path below the folder, links not followed.
std::set<std::string> tree_of(const fs::path& root) {
    // Holds names only, not contents. Two snapshots compare equal when no path was added or
    // removed, in whatever order the file system lists them; a test that cares about contents must
    // read them separately.
    std::set<std::string> paths;
    // With an error code the iterator doesn't throw. A root that doesn't exist gives an empty set,
    // so a snapshot can be taken before the import has created its folders.
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        paths.insert(fs::relative(it->path(), root).generic_string());
    return paths;
}

// Regular files below the folder with their contents.
std::map<std::string, std::string> files_of(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code error;
    // is_regular_file() follows links, so a link to a file would pass it; the is_symlink() test is
    // what keeps links out. Folders are left out too, so extra empty folders in a profile don't
    // affect a comparison.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && !it->is_symlink())
            files[fs::relative(it->path(), root).generic_string()] = testing::read_binary(it->path());
    return files;
}

// A clone as another machine might have stored it. The icon, shortcut and profile paths are
// Windows paths that mean nothing here, so a test that finds usable paths after an import knows
// that the import made them.
CloneInstance manifest_clone() {
    CloneInstance clone;
    clone.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
    // The outer blanks and the run of space, tab, space are there to be tidied: the import turns
    // this into "Work Mail", and from that builds the folder name "Work Mail-" and the identifier
    // part "work-mail".
    clone.name = "  Work \t Mail  ";
    clone.kind = CloneKind::AppInstance;
    clone.sourceAppName = "Browser";
    // Unlike the profile, icon and shortcut paths, this one comes through the import unchanged,
    // although nothing in the tests creates it.
    clone.sourceAppPath = "/opt/elsewhere/browser";
    clone.sourceAppId = "browser";
    clone.detectedEngine = DetectedEngine::Chromium;
    clone.strategy = LaunchStrategy::ChromiumProfile;
    clone.shortcutPath = "C:\\Users\\someone\\Start Menu\\Work.lnk";
    clone.wmClassOrAumid = "Mirrovane.Old";
    clone.profileDirectoryPath = "C:\\Profiles\\Work-1a2b3c4d";
    clone.iconPngPath = "C:\\Icons\\old.png";
    clone.iconIcoPath = "C:\\Icons\\old.ico";
    clone.isFavorite = true;
    clone.customArguments = {"--flag"};
    clone.environmentVariables = {{"LANG", "C"}};
    clone.proxy.isEnabled = true;
    clone.proxy.host = "proxy.example";
    clone.notes = "kept";
    clone.createdAt = Timestamp{1600000000, 0};
    // The nonzero second part makes the round trip cover that half of the timestamp as well; the
    // other timestamps here leave it at 0.
    clone.lastLaunchedAt = Timestamp{1650000000, 500};
    clone.launchCount = 42;
    return clone;
}

// The text comes from the real manifest writer with fixed timestamps, so repeated calls for the
// same clone give the same bytes. Tests rely on that when they compute declared sizes from its
// length and line numbers from its newlines.
std::string manifest_text(const CloneInstance& clone = manifest_clone()) {
    return clone_archive_manifest_text(CloneArchiveManifest{1, Timestamp{1700000000, 0}, "windows", clone});
}

ZipEntrySpec manifest_entry(std::string text = manifest_text()) {
    return testing::zip_entry("manifest.json", std::move(text), true);
}

ZipEntrySpec file_entry(std::string name, std::string data) {
    return testing::zip_entry(std::move(name), std::move(data), true);
}

// GoogleTest builds a new fixture for each test, so each has its own temporary home. Archives,
// data root, profiles and menu entries all lie below home_.root(), which is why one tree_of()
// snapshot of that folder shows whatever an import leaves behind.
class ArchiveImportTest : public ::testing::Test {
protected:
    // The import isn't given this path; it is passed only the archive and the data root. The tests
    // expect new profile folders to turn up here.
    fs::path profiles_root() const { return home_.home() / "MirrovaneData"; }

    // The archive is written below home_.root(), so call this before taking a snapshot, or the
    // archive itself shows up as a new path. Calls that keep the default name overwrite the
    // previous file.
    fs::path write_archive(const std::vector<ZipEntrySpec>& entries, const std::string& name = "in.zip") {
        const fs::path path = home_.root() / "archives" / name;
        testing::write_binary(path, testing::build_zip(entries));
        return path;
    }

    testing::TempHome home_;
};

TEST_F(ArchiveImportTest, ARoundTripGivesANewCloneWithTheSameFiles) {
    const fs::path source_profile = home_.root() / "source-profile";
    // The set covers nested folders, a file longer than 64 KiB (70000 bytes), an empty file and a
    // name with two-byte UTF-8 characters. That name is split into several literals because a hex
    // escape takes every hex digit after it: "\xA9f" would be read as one oversized escape.
    const std::map<std::string, std::string> files{
        {"Default/Preferences", "{\"a\":1}"},
        {"Default/Local Storage/leveldb/000003.log", std::string(70000, 'q')},
        {"Pr\xC3\xA9"
         "f\xC3\xA9rences",
         "accents"},
        {"empty", ""},
    };
    for (const auto& [name, content] : files) testing::write_file(source_profile / name, content);
    CloneInstance original = manifest_clone();
    // The export reads the files from this folder, so the made-up Windows path has to be replaced
    // by the real one first.
    original.profileDirectoryPath = source_profile.string();
    const fs::path archive_path = home_.root() / "Work.zip";
    ASSERT_TRUE(export_clone_archive(original, archive_path));
    const std::string archive_bytes = testing::read_binary(archive_path);

    // Taken before the import so that createdAt can be checked from below: a value copied from the
    // manifest, 1600000000, would be earlier and fail.
    const Timestamp before = now_utc();
    const auto first = import_clone_archive(archive_path, home_.data_root());
    ASSERT_TRUE(first) << core_error_message(first.error());
    const std::string id_text = uuid_to_string(first->id);
    const std::string id8 = id_text.substr(0, 8);

    // Renewed.
    EXPECT_NE(first->id, original.id);
    // In the text form 8-4-4-4-12 the hyphens stand at positions 8 and 13, so position 14 is the
    // first digit of the third group, which holds the UUID version.
    EXPECT_EQ(id_text[14], '4') << "version 4";
    EXPECT_EQ(first->name, "Work Mail");
    EXPECT_EQ(first->wmClassOrAumid, "mirrovane-work-mail-" + id8);
    EXPECT_EQ(fs::path(first->profileDirectoryPath), profiles_root() / ("Work Mail-" + id8));
    EXPECT_EQ(fs::path(first->iconPngPath), home_.data_root() / "Icons" / (id_text + ".png"));
    EXPECT_EQ(fs::path(first->iconIcoPath), home_.data_root() / "Icons" / (id_text + ".ico"));
    EXPECT_TRUE(fs::is_regular_file(first->iconPngPath));
    EXPECT_TRUE(fs::is_regular_file(first->iconIcoPath));
    EXPECT_TRUE(fs::is_regular_file(first->shortcutPath)) << first->shortcutPath;
    EXPECT_LE(before, first->createdAt);
    // An exact comparison: a single group or other permission bit on the folder makes it fail.
    EXPECT_EQ(fs::status(home_.data_root()).permissions(), fs::perms::owner_all) << "the data root stays private";
    // Kept.
    CloneInstance kept = *first;
    for (CloneInstance* clone : {&kept}) {
        clone->id = original.id;
        clone->name = original.name;
        clone->wmClassOrAumid = original.wmClassOrAumid;
        clone->profileDirectoryPath = original.profileDirectoryPath;
        clone->iconPngPath = original.iconPngPath;
        clone->iconIcoPath = original.iconIcoPath;
        clone->shortcutPath = original.shortcutPath;
        clone->createdAt = original.createdAt;
    }
    EXPECT_EQ(kept, original) << "every other field as the manifest has it";

    // The same files at the same places (the profile folder set adds folders and links only).
    EXPECT_EQ(files_of(first->profileDirectoryPath), files);
    // The store must hold exactly the clone that was returned, which shows that the return value
    // and the saved record agree in the fields that the comparison covers.
    const auto stored = load_clones(home_.data_root());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::vector<CloneInstance>{*first});

    // Twice: a second, separate clone; the archive is never changed.
    const auto second = import_clone_archive(archive_path, home_.data_root());
    ASSERT_TRUE(second) << core_error_message(second.error());
    EXPECT_NE(second->id, first->id);
    EXPECT_EQ(second->name, first->name);
    EXPECT_NE(second->profileDirectoryPath, first->profileDirectoryPath);
    EXPECT_NE(second->iconPngPath, first->iconPngPath);
    EXPECT_EQ(files_of(second->profileDirectoryPath), files);
    // The order matters here: the second import is added after the first and leaves the first
    // record as it was.
    EXPECT_EQ(load_clones(home_.data_root()).value(), (std::vector<CloneInstance>{*first, *second}));
    EXPECT_EQ(testing::read_binary(archive_path), archive_bytes);
}

TEST_F(ArchiveImportTest, EveryLinuxFileNameComesBackFromItsOwnExport) {
    const fs::path source_profile = home_.root() / "source-profile";
    const std::string longest(255, 'n');
    // One byte plus 127 characters of two bytes each gives 255 bytes but only 128 characters.
    // Together with the plain name above, this covers the usual Linux limit of 255 bytes for a
    // name, which counts bytes and not characters.
    const std::string longest_multibyte = std::string(1, 'x') + [] {
        std::string text;
        for (int index = 0; index < 127; ++index) text += "\xC3\xA9";
        return text;
    }();
    ASSERT_EQ(longest_multibyte.size(), 255u);
    // Several of these would be refused or changed under the Windows rules: colons, a leading or
    // trailing backslash, backslashes inside a piece. "C:" and "C:notes" would be refused even
    // under Posix as the first piece of a whole entry name; they pass because they follow
    // "profile/".
    const std::vector<std::string> names{
        "Pictures/Screenshot from 2019-05-06 12:34:56.png",
        "C:",
        "C:notes",
        "a:b/c:d",
        "back\\slash",
        "trailing\\",
        "\\leading",
        "dir\\with\\backslashes/inside",
        "  spaces  around  ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80.txt",
        longest,
        "deep/" + longest_multibyte,
    };
    // The content carries the index of the name, so two files that swapped places would be
    // noticed, not just a missing one.
    std::map<std::string, std::string> files;
    for (std::size_t index = 0; index < names.size(); ++index) files[names[index]] = "content " + std::to_string(index);
    for (const auto& [name, content] : files) testing::write_file(source_profile / name, content);
    // Checks the setup itself: if the file system under the temporary folder altered or refused
    // one of the names, the test stops here and doesn't blame the export or import.
    ASSERT_EQ(files_of(source_profile), files);

    CloneInstance original = manifest_clone();
    original.profileDirectoryPath = source_profile.string();
    const fs::path archive_path = home_.root() / "names.zip";
    const auto exported = export_clone_archive(original, archive_path);
    ASSERT_TRUE(exported) << core_error_message(exported.error());
    const auto imported = import_clone_archive(archive_path, home_.data_root());
    ASSERT_TRUE(imported) << core_error_message(imported.error());
    EXPECT_EQ(files_of(imported->profileDirectoryPath), files);
}

TEST_F(ArchiveImportTest, ExtractsOnlyRegularFilesBelowProfileAndReadsLenientManifests) {
    CloneInstance blank = manifest_clone();
    // Nothing is left of this name once blanks are trimmed, so the import falls back to "Cloned
    // App", and the folder and identifier are built from that.
    blank.name = "   ";
    std::string manifest = clone_archive_manifest_text(CloneArchiveManifest{7, Timestamp{946681199, 0}, "beos", blank});
    // Position 1 is just after the opening brace, so the unknown key comes first and its trailing
    // comma joins it to the keys the writer produced.
    manifest.insert(1, "\n  \"comesLater\": {\"unknown\": [1, 2]},");  // an unknown key with its value
    ZipEntrySpec dos_link_bits = file_entry("profile/dos-file", "a file: only Unix hosts make links");
    // The same attribute bits as the link entry below, but with host 0 instead of a Unix host. The
    // bits then don't mean a link, and the entry is extracted as a regular file.
    dos_link_bits.host = 0;
    dos_link_bits.external_attributes = testing::unix_symbolic_link;
    ZipEntrySpec unix_link = file_entry("profile/link", "/etc/passwd");
    unix_link.external_attributes = testing::unix_symbolic_link;
    // Byte 0x82 is é in code page 437, so the extracted file must carry the UTF-8 name that ends
    // in C3 A9.
    ZipEntrySpec cp437 = testing::zip_entry("profile/caf\x82", "code page 437");
    // The manifest needn't come first. Of two entries with the same name the later one wins, so
    // "dup" ends as "new". The entry that declares 5 GiB stays under the 8 GiB cap, and since it
    // lies outside profile/ its data isn't extracted and the false size does no harm.
    const fs::path path = write_archive({
        file_entry("profile/first", "first"),
        manifest_entry(manifest),
        file_entry("profile/./a/b", "dot piece dropped"),
        file_entry("profile/Default/", ""),
        file_entry("profile/Default/Preferences", "{}"),
        file_entry("profile/", ""),
        file_entry("other/readme", "outside profile/: checked, not extracted"),
        testing::zip_entry("big-but-ignored", "x", false, std::uint64_t{5} << 30),
        unix_link,
        dos_link_bits,
        cp437,
        file_entry("profile/dup", "old"),
        file_entry("profile/dup", "new"),
    });

    const auto clone = import_clone_archive(path, home_.data_root());
    ASSERT_TRUE(clone) << core_error_message(clone.error());
    const std::string id8 = uuid_to_string(clone->id).substr(0, 8);
    EXPECT_EQ(clone->name, "Cloned App");
    EXPECT_EQ(clone->wmClassOrAumid, "mirrovane-cloned-app-" + id8);
    EXPECT_EQ(fs::path(clone->profileDirectoryPath), profiles_root() / ("Cloned App-" + id8));
    const std::map<std::string, std::string> expected{
        {"first", "first"},
        {"a/b", "dot piece dropped"},
        {"Default/Preferences", "{}"},
        {"dos-file", "a file: only Unix hosts make links"},
        {"caf\xC3\xA9", "code page 437"},
        {"dup", "new"},
    };
    EXPECT_EQ(files_of(clone->profileDirectoryPath), expected);
    // files_of() leaves links out, so the comparison above would miss one. symlink_status() looks
    // at the link itself and not at its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(clone->profileDirectoryPath) / "link")));
    EXPECT_FALSE(fs::exists(profiles_root().parent_path() / "other"));
}

// The archive is a function rather than a string, so a row's bytes are built when its turn comes
// and released afterwards. That matters for the row with 50001 entries.
struct HostileCase {
    const char* what;
    std::function<std::string()> archive;  // the bytes
    std::string message;
};

TEST_F(ArchiveImportTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    const std::string manifest = manifest_text();
    // Puts a valid manifest in front, so the row fails because of its own entries. The inner
    // lambda must capture by value: it is stored in the table and runs after this call's parameter
    // is gone.
    const auto with = [manifest](std::vector<ZipEntrySpec> entries) {
        return [manifest, entries] {
            std::vector<ZipEntrySpec> all{manifest_entry(manifest)};
            all.insert(all.end(), entries.begin(), entries.end());
            return testing::build_zip(all);
        };
    };
    // The length is 8 + 1 + 1 + 7 = 17. Cut at the NUL the name would read as the harmless
    // "profile/a", while the rest climbs upwards. The expected message is the unsafe one, so the
    // NUL decides before the ".." pieces do.
    const std::string nul_name("profile/a\0../../x", 17);
    // These archives hold no manifest at all. That the row expects the file-limit message and not
    // the missing-manifest one is what proves the order of the two checks.
    const auto many = [manifest](std::size_t count) {
        return [manifest, count] {
            std::vector<ZipEntrySpec> entries;
            for (std::size_t index = 0; index < count; ++index)
                entries.push_back(testing::zip_entry("x/" + std::to_string(index), ""));
            return testing::build_zip(entries);
        };
    };
    ZipEntrySpec encrypted = file_entry("profile/secret", "x");
    // Bit 0 of the ZIP general-purpose flags marks an entry as encrypted.
    encrypted.flags = 0x0001;
    // The added text is blanks, which JSON allows at the end. The refusal therefore has to come
    // from reading more bytes than declared, not from the parser.
    ZipEntrySpec overlong_manifest = manifest_entry(manifest + std::string(100, ' '));
    overlong_manifest.declared_size = manifest.size();
    const std::string bom_manifest = "\xEF\xBB\xBF" + manifest;
    const std::string trailing_manifest = manifest + "\n}";
    // The text doesn't end in a newline, so with n newlines its closing brace is on line n + 1. An
    // extra "\n}" lands on line n + 2. Removing the sourceOs line moves the closing brace up to
    // line n.
    const std::size_t manifest_lines = static_cast<std::size_t>(std::count(manifest.begin(), manifest.end(), '\n'));
    std::string no_source_os = manifest;
    // This depends on the writer's layout and on the "windows" value from manifest_text(). If the
    // key isn't found in that form, erase() throws, so a change of layout can't quietly turn the
    // case into a valid manifest.
    no_source_os.erase(no_source_os.find("\n  \"sourceOs\""), std::string("\n  \"sourceOs\": \"windows\",").size());
    std::string clone_twice = manifest;
    // The last "\n}" is the outermost closing brace. The second key goes on its own line n + 1,
    // and its closing quote is in column 9: two blanks plus the seven characters of "clone" with
    // quotes.
    clone_twice.insert(clone_twice.rfind("\n}"), ",\n  \"clone\": {}");

    // The size rows count the manifest too. Manifest + (8 GiB - manifest + 1) is one byte over the
    // cap. In the wrapping row the first two sizes make exactly 8 GiB, and adding 2^64 + 1 - 8 GiB
    // gives 2^64 + 1, which a plain 64-bit sum would see as 1. In the array row the closing
    // bracket is character 27, hence column 27.
    const std::vector<HostileCase> cases{
        {"not a ZIP file", [] { return std::string("this is not a zip archive at all, only text"); },
         "Archive error: Not a zip archive"},
        {"no manifest", [] { return testing::build_zip({file_entry("profile/a", "x")}); },
         "Archive error: Missing manifest.json in archive"},
        {"parent step", with({file_entry("../evil", "x")}), traversal + "../evil"},
        {"absolute", with({file_entry("/evil", "x")}), unsafe + "/evil"},
        {"drive relative", with({file_entry("C:evil", "x")}), traversal + "C:evil"},
        {"climbs out of profile/", with({file_entry("profile/a/../../evil", "x")}), traversal + "profile/a/../../evil"},
        {"NUL in a name", with({file_entry(nul_name, "x")}), unsafe + nul_name},
        {"a bad name after good files",
         with({file_entry("profile/fine", "x"), file_entry("profile/also", "y"), file_entry("../late", "z")}),
         traversal + "../late"},
        {"encrypted entry", with({encrypted}), "Archive error: No password provided"},
        {"too many entries, checked before the manifest", many(50001),
         "Archive error: Archive exceeds maximum file limit (50000)"},
        {"declared sizes one byte over 8 GiB",
         with({testing::zip_entry("big", "x", false, gib8 - manifest.size() + 1)}),
         "Archive error: Archive exceeds 8 GiB extraction safety cap"},
        {"declared sizes wrapping past 2^64",
         with({testing::zip_entry("big", "x", false, gib8 - manifest.size()),
               testing::zip_entry("wrap", "x", false, ~std::uint64_t{0} - gib8 + 2)}),
         "Archive error: Archive exceeds 8 GiB extraction safety cap"},
        {"manifest declared over 16 MiB",
         [manifest] {
             ZipEntrySpec big = manifest_entry(manifest);
             // Only the declared size is large, 16777216 + 1; the data is the ordinary manifest.
             // The row is thus refused on what the archive claims.
             big.declared_size = (std::uint64_t{16} << 20) + 1;
             return testing::build_zip({big});
         },
         "IO error: manifest.json is larger than the 16 MiB it may hold (16777217 bytes)"},
        {"manifest inflating past its declared size",
         [overlong_manifest] { return testing::build_zip({overlong_manifest}); },
         "IO error: entry manifest.json holds more than its declared " + std::to_string(manifest.size()) + " bytes"},
        {"manifest not UTF-8", [] { return testing::build_zip({manifest_entry("{\"a\": \"\xFF\"}")}); },
         "IO error: manifest.json is not valid UTF-8"},
        {"manifest with a byte-order mark",
         [bom_manifest] { return testing::build_zip({manifest_entry(bom_manifest)}); },
         "JSON error: expected value at line 1 column 1"},
        {"manifest with trailing text",
         [trailing_manifest] { return testing::build_zip({manifest_entry(trailing_manifest)}); },
         "JSON error: trailing characters at line " + std::to_string(manifest_lines + 2) + " column 1"},
        {"manifest without sourceOs", [no_source_os] { return testing::build_zip({manifest_entry(no_source_os)}); },
         "JSON error: missing field `sourceOs` at line " + std::to_string(manifest_lines) + " column 1"},
        {"manifest with clone twice", [clone_twice] { return testing::build_zip({manifest_entry(clone_twice)}); },
         "JSON error: duplicate field `clone` at line " + std::to_string(manifest_lines + 1) + " column 9"},
        {"manifest as a short array",
         [] { return testing::build_zip({manifest_entry("[1, \"2025-01-01T00:00:00Z\"]")}); },
         "JSON error: invalid length 2, expected struct CloneArchiveManifest with 4 elements at line 1 column 27"},
    };
    for (const HostileCase& row : cases) {
        SCOPED_TRACE(row.what);
        const fs::path path = home_.root() / "hostile.zip";
        testing::write_binary(path, row.archive());
        // Taken after the archive is written, so that file belongs to both snapshots. Because the
        // whole temporary folder is compared, even an empty data root or profiles folder would
        // count as something written.
        const std::set<std::string> before = tree_of(home_.root());
        const auto result = import_clone_archive(path, home_.data_root());
        ASSERT_FALSE(result);
        EXPECT_EQ(core_error_message(result.error()), row.message);
        EXPECT_EQ(tree_of(home_.root()), before) << "nothing written";
    }
}

TEST_F(ArchiveImportTest, LimitsAreInclusive) {
    // 50000 entries, and declared sizes of exactly 8 GiB, both pass.
    const std::string manifest = manifest_text();
    std::vector<ZipEntrySpec> entries{manifest_entry(manifest)};
    // With the manifest this adds up to exactly 8 GiB, and the empty entries below add nothing.
    // The entry lies outside profile/, so its one real byte is never held against the declared
    // size.
    entries.push_back(testing::zip_entry("big", "x", false, gib8 - manifest.size()));
    // Starts at 2 because the manifest and "big" are already in the list: 2 + 49998 = 50000
    // entries.
    for (std::size_t index = 2; index < 50000; ++index)
        entries.push_back(testing::zip_entry("x/" + std::to_string(index), ""));
    const auto result = import_clone_archive(write_archive(entries), home_.data_root());
    EXPECT_TRUE(result) << core_error_message(result.error());
}

// Here the entries are kept directly, since these archives are small. Each must pass the
// whole-archive check, or the row would test the earlier refusal and not the clean-up.
struct LateCase {
    const char* what;
    std::vector<ZipEntrySpec> entries;
    std::string message;
};

// Faults only the extraction can find (the whole-archive check reads no
// entry data): each takes back all the import wrote, so the profiles root
// and the store are as they were and the next import has its room.
TEST_F(ArchiveImportTest, AFailureDuringExtractionTakesBackEverythingItWrote) {
    ZipEntrySpec bomb = file_entry("profile/bomb", std::string(200000, 'a'));
    bomb.declared_size = 10;
    ZipEntrySpec bad_crc = file_entry("profile/last", "the last entry");
    // Flipping one bit of the correct checksum guarantees a mismatch. As the entry comes last, the
    // others have already been extracted when the error is found.
    bad_crc.crc = testing::crc32_of("the last entry") ^ 1;
    // "profile//a" is fine as a whole name, where the empty piece is dropped, but what follows
    // "profile/" is "/a", which is refused. For "profile/." the remainder reduces to an empty
    // path, so the target is the profile folder itself and writing gives EISDIR. The system texts
    // come from strerror, so the rows don't depend on one wording.
    const std::vector<LateCase> cases{
        {"a remainder starting with a separator",
         {manifest_entry(), file_entry("profile/first", "1"), file_entry("profile//a", "2")},
         unsafe + "/a"},
        {"an entry inflating past its declared size",
         {manifest_entry(), file_entry("profile/first", "1"), bomb},
         "IO error: entry profile/bomb holds more than its declared 10 bytes"},
        {"a file where a folder is needed",
         {manifest_entry(), file_entry("profile/a", "file"), file_entry("profile/a/b", "below a file")},
         "IO error: " + std::string(std::strerror(ENOTDIR)) + " (os error " + std::to_string(ENOTDIR) + ")"},
        {"a bad CRC in the last entry",
         {manifest_entry(), file_entry("profile/first", "1"), file_entry("profile/d/second", "2"), bad_crc},
         "IO error: CRC error"},
        {"a file followed by a folder of the same name",
         {manifest_entry(), file_entry("profile/a", "file"), file_entry("profile/a/", ""),
          file_entry("profile/a/b", "in the folder")},
         "IO error: " + std::string(std::strerror(ENOTDIR)) + " (os error " + std::to_string(ENOTDIR) + ")"},
        {"an entry profile/.",
         {manifest_entry(), file_entry("profile/first", "1"), file_entry("profile/.", "x")},
         "IO error: " + std::string(std::strerror(EISDIR)) + " (os error " + std::to_string(EISDIR) + ")"},
    };
    for (const LateCase& row : cases) {
        SCOPED_TRACE(row.what);
        const fs::path path = write_archive(row.entries);
        const std::set<std::string> before = tree_of(home_.root());
        const auto result = import_clone_archive(path, home_.data_root());
        ASSERT_FALSE(result);
        EXPECT_EQ(core_error_message(result.error()), row.message);
        // Stricter than after a late failure: the folders that the import had to create on the
        // way, such as the profiles root, must be gone as well.
        EXPECT_EQ(tree_of(home_.root()), before) << "nothing the import wrote stays";
    }

    // A normal import still finds its room afterwards.
    EXPECT_TRUE(
        import_clone_archive(write_archive({manifest_entry(), file_entry("profile/a", "1")}), home_.data_root()));
}

TEST_F(ArchiveImportTest, AFailureAfterTheExtractionTakesBackTheIconsEntriesAndProfile) {
    // A store that cannot be read fails the final append, after the icons,
    // the folder set and the menu entry were written.
    testing::write_file(home_.data_root() / "clones.json", "[{");
    const fs::path path = write_archive({manifest_entry(), file_entry("profile/a", "1")});
    const std::set<std::string> before = tree_of(home_.root());
    const auto result = import_clone_archive(path, home_.data_root());
    ASSERT_FALSE(result);
    // Only the program's own folders (and the store's lock file) may stay.
    std::set<std::string> added;
    for (const std::string& entry : tree_of(home_.root()))
        if (!before.contains(entry)) added.insert(entry);
    EXPECT_EQ(added,
              (std::set<std::string>{"home/.local/share/Mirrovane/Icons", "home/.local/share/Mirrovane/store.lock",
                                     "home/.local/share/applications", "home/.local/share/applications/Mirrovane"}));
    // The unreadable store must be left exactly as it was, not replaced by a fresh one.
    EXPECT_EQ(testing::read_file(home_.data_root() / "clones.json"), "[{");
}

TEST_F(ArchiveImportTest, AnArchiveLargerThanTheFreeSpaceIsRefusedNamingBothSizes) {
    const std::string manifest = manifest_text();
    const fs::path path = write_archive({manifest_entry(manifest), file_entry("profile/a", std::string(1000, 'a'))});
    // The manifest counts towards the space needed, although it isn't extracted into the profile.
    const std::uint64_t declared = manifest.size() + 1000;
    const std::set<std::string> before = tree_of(home_.root());
    // One byte too little must be refused, and the same size exactly must fit, so the two calls
    // pin the limit from both sides.
    testing::set_import_free_space_hook([&] { return std::optional<std::uint64_t>(declared - 1); });
    const auto refused = import_clone_archive(path, home_.data_root());
    testing::set_import_free_space_hook([&] { return std::optional<std::uint64_t>(declared); });
    const auto fits = import_clone_archive(path, home_.data_root());
    // The hook outlives this test and holds a reference to the local variable declared. It must be
    // cleared before the first ASSERT, since a failing ASSERT returns at once and would leave
    // later imports calling a hook whose variable is gone.
    testing::set_import_free_space_hook(nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, CoreErrorKind::Io);
    const std::string message = core_error_message(refused.error());
    // Only the start is compared, up to the profiles root, so the message may name a longer path
    // or add text after it.
    EXPECT_TRUE(message.starts_with("IO error: the archive holds " + std::to_string(declared) + " bytes but only " +
                                    std::to_string(declared - 1) + " bytes are free for " + profiles_root().string()))
        << message;
    EXPECT_TRUE(fits) << core_error_message(fits.error());
    EXPECT_NE(tree_of(home_.root()), before);
}

TEST_F(ArchiveImportTest, AnArchiveThatCannotBeOpenedIsAnIoError) {
    const auto missing = import_clone_archive(home_.root() / "none.zip", home_.data_root());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CoreErrorKind::Io);
    // A folder with an archive's name exists, unlike the first path, but can't be read as a file.
    // It must be reported as an I/O error too, not as a bad ZIP file.
    fs::create_directories(home_.root() / "folder.zip");
    const auto folder = import_clone_archive(home_.root() / "folder.zip", home_.data_root());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, CoreErrorKind::Io);
    // Checked after both attempts: an archive that can't be opened has to fail before the import
    // creates the data root.
    EXPECT_FALSE(fs::exists(home_.data_root()));
}

}  // namespace
}  // namespace mirrovane
