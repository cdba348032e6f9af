// Profile folder sets, shared links into the clone's Home, and removal that
// never follows a link and refuses folders that are not a clone's own.

#include "core/launcher/profile_folders.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/models/names.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Runs the profile folder functions on real files below a temporary home: preparing the folder set
// and its links, removing a tree, refusing folders that must stay, and listing entries that do not
// belong. clone_at() gives a record whose profile path is the folder under test. Many refusals are
// followed by reading files back, so returning an error is not enough if something was deleted
// first. The permission and mount tests run the removal in a forked child, because root passes
// over permission bits and a mount must not reach the test process.
const std::vector<std::string> folder_set_names{"",
                                                "UserData",
                                                "Home",
                                                "Home/.config",
                                                "Home/.local/share",
                                                "Home/.local/state",
                                                "Home/.cache",
                                                "Home/AppData/Roaming",
                                                "Home/AppData/Local",
                                                "Temp"};

// profiles_root() is a folder of the fixture beside the temporary home. It is not
// default_profiles_root(), which removal refuses to take, so clone folders below it can really be
// deleted.
class ProfileFoldersTest : public ::testing::Test {
protected:
    // Sets the name and path and leaves the other fields at their defaults. The link tests depend
    // on those defaults, as they expect Desktop and Documents without switching them on.
    CloneInstance clone_at(const fs::path& profile) {
        CloneInstance clone;
        clone.name = "Work";
        clone.profileDirectoryPath = profile.string();
        return clone;
    }

    testing::TempHome home_;
    fs::path profiles_root() const { return home_.root() / "profiles"; }
};

TEST_F(ProfileFoldersTest, PreparingMakesTheFolderSetAndLinksOnlyEnabledEntriesThatExist) {
    fs::create_directories(home_.home() / "Desktop");
    write_file(home_.home() / "Documents/letter.txt", "dear");
    write_file(home_.home() / ".gitconfig", "[user]\n");
    fs::create_directories(home_.home() / ".docker");  // present, but its flag is off
    CloneInstance clone = clone_at(profiles_root() / "Work-1");
    // This flag is set by hand, while Desktop and Documents are linked without being mentioned, so
    // sharing those two is on from the start.
    clone.symlinkShare.shareGitConfig = true;
    clone.symlinkShare.shareSsh = true;  // enabled, but missing at home

    ASSERT_TRUE(prepare_profile_folders(clone));
    for (const std::string& name : folder_set_names)
        EXPECT_TRUE(fs::is_directory(fs::path(clone.profileDirectoryPath) / name)) << name;
    // The profile must be open to its owner alone, mode 0700. The mask removes set-id and sticky
    // bits before the comparison.
    EXPECT_EQ(fs::status(clone.profileDirectoryPath).permissions() & fs::perms::all, fs::perms::owner_all);

    const fs::path clone_home = fs::path(clone.profileDirectoryPath) / "Home";
    std::vector<std::string> linked;
    // The entry is asked about itself and not its target, so real folders of the set such as
    // .config and AppData are passed over and the links remain.
    for (const auto& entry : fs::directory_iterator(clone_home))
        if (entry.is_symlink()) linked.push_back(entry.path().filename().string());
    // Directory iteration has no defined order. After sorting by bytes the dot name comes before
    // the upper-case ones.
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(linked, (std::vector<std::string>{".gitconfig", "Desktop", "Documents"}));
    EXPECT_EQ(fs::read_symlink(clone_home / "Documents"), home_.home() / "Documents");
    EXPECT_EQ(read_file(clone_home / "Documents/letter.txt"), "dear");
    EXPECT_EQ(read_file(clone_home / ".gitconfig"), "[user]\n");

    // The second run meets its own folders and links, which must not count as an obstacle.
    ASSERT_TRUE(prepare_profile_folders(clone)) << "preparing again only adds what is missing";
}

TEST_F(ProfileFoldersTest, WhateverStandsAtALinkPathIsLeftAlone) {
    fs::create_directories(home_.home() / "Desktop");
    fs::create_directories(home_.home() / "Documents");
    CloneInstance clone = clone_at(profiles_root() / "Work-2");
    const fs::path clone_home = profiles_root() / "Work-2/Home";
    // Creates Desktop as a real folder in the clone's Home before preparation runs, as a program
    // might have done.
    write_file(clone_home / "Desktop/made-by-the-program", "x");
    // The target does not exist, so a check that follows links would report this path as free, and
    // creating the link would then fail. The code has to look at the link itself.
    fs::create_symlink(home_.root() / "gone", clone_home / "Documents");

    ASSERT_TRUE(prepare_profile_folders(clone));
    EXPECT_FALSE(fs::is_symlink(clone_home / "Desktop"));
    EXPECT_TRUE(fs::exists(clone_home / "Desktop/made-by-the-program"));
    EXPECT_EQ(fs::read_symlink(clone_home / "Documents"), home_.root() / "gone") << "a dangling link is not repaired";
}

TEST_F(ProfileFoldersTest, AFileWhereAFolderBelongsFailsAtThatFolder) {
    const fs::path profile = profiles_root() / "Work-3";
    // Home comes after UserData and before Temp in the folder set, so the failure falls in the
    // middle and both sides can be checked.
    write_file(profile / "Home", "a file, not a folder");
    const Result<void> prepared = prepare_profile_folders(clone_at(profile));
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind, CoreErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(profile / "UserData")) << "folders before it are made";
    // Preparation stops at the first failure and does not roll back, so a failed call can leave
    // part of the set behind.
    EXPECT_FALSE(fs::exists(profile / "Temp")) << "folders after it are not";
}

TEST_F(ProfileFoldersTest, RemovalDeletesTheTreeButNeverWhatItsLinksPointTo) {
    write_file(home_.home() / "Documents/keep.txt", "mine");
    write_file(home_.root() / "outside/file.txt", "outside");
    CloneInstance clone = clone_at(profiles_root() / "Work-4");
    // Preparing links Home/Documents to the real folder, so the tree to be deleted already holds a
    // way out to the user's own files.
    ASSERT_TRUE(prepare_profile_folders(clone));
    const fs::path profile(clone.profileDirectoryPath);
    write_file(profile / "UserData/Default/Cookies", "c");
    write_file(profile / "Home/.config/app/read-only", "r");
    // On Unix, deleting a file needs write permission on its folder and not on the file, so this
    // one must be no obstacle.
    fs::permissions(profile / "Home/.config/app/read-only", fs::perms::owner_read);
    // A link to a folder is the dangerous case: a recursive delete that followed it would empty
    // the outside folder. The link to a file below covers the other kind.
    fs::create_directory_symlink(home_.root() / "outside", profile / "UserData/escape");
    fs::create_symlink(home_.root() / "outside/file.txt", profile / "Temp/file-link");
    // Opening a pipe for reading waits until a writer comes, so removal must unlink it without
    // opening it, or the test would hang.
    ASSERT_EQ(mkfifo((profile / "Temp/pipe").c_str(), 0600), 0);

    ASSERT_TRUE(remove_profile_folder(clone));
    // symlink_status looks at the path itself. A plain exists() would follow a leftover dangling
    // link and report it as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile)));
    EXPECT_EQ(read_file(home_.home() / "Documents/keep.txt"), "mine");
    EXPECT_EQ(read_file(home_.root() / "outside/file.txt"), "outside");

    ASSERT_TRUE(remove_profile_folder(clone)) << "a missing profile folder is success";
}

TEST_F(ProfileFoldersTest, ARootThatIsALinkLosesOnlyTheLink) {
    write_file(home_.root() / "target/data", "d");
    fs::create_directories(profiles_root());
    fs::create_directory_symlink(home_.root() / "target", profiles_root() / "Linked");
    // The link is the root of the tree here and not an entry in it, so the check for links has to
    // come before the folder is opened.
    ASSERT_TRUE(remove_tree_no_follow(profiles_root() / "Linked"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(profiles_root() / "Linked")));
    EXPECT_EQ(read_file(home_.root() / "target/data"), "d");
}

TEST_F(ProfileFoldersTest, RemovalRefusesFoldersThatAreNotAClonesOwn) {
    const std::string home = home_.home().string();
    // Both folders are made first, so their refusal further down is tested on folders that are
    // really there to be deleted.
    fs::create_directories(data_root());
    fs::create_directories(default_profiles_root());
    // Many rows become a kept folder only after normalising: home + "/Profiles/.." is the home
    // again, and "/tmp/../etc" becomes "/etc", directly below the root. Relative paths are refused
    // too, as they would depend on the current directory.
    const std::vector<std::string> refused{
        "",
        "  \t ",
        "/",
        "//",
        "/..",
        ".",
        "a/..",
        "/Data",
        "work/clone",
        "/tmp/../etc",
        home,
        home + "/",
        home + "//./",
        home + "/Profiles/..",
        home + "/Profiles/../..",  // the folder holding the home
        home_.home().parent_path().parent_path().string(),
        data_root().string(),
        default_profiles_root().string() + "/",
        default_profiles_root().string() + "/Work/..",
    };
    write_file(home_.home() / "precious.txt", "keep");
    for (const std::string& path : refused) {
        SCOPED_TRACE("'" + path + "'");
        const Result<void> removed = remove_profile_folder(clone_at(path));
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().kind, CoreErrorKind::UnsafePathOperation);
        // The error carries the path as stored in the clone and not its normalised form, so the
        // user sees the text they entered.
        EXPECT_EQ(removed.error().text, path);
    }
    EXPECT_EQ(read_file(home_.home() / "precious.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(default_profiles_root()));
}

// Kept folders compare step by step: a sibling whose name merely starts
// with the profile's own name is no reason to refuse.
TEST_F(ProfileFoldersTest, RemovalRefusesOnlyFoldersThatAreOrHoldAKeptOne) {
    const fs::path profile = profiles_root() / "Work-1";
    write_file(profile / "UserData/file", "w");
    write_file(profiles_root() / "Work-10/file", "k");
    const std::vector<KeptFolder> beside{{profiles_root() / "Work-10", "the profile folder of clone 'Ten'"}};
    // The parent folder holds the kept Work-10, so deleting it would take that clone along. It is
    // refused although it is not itself in the kept list.
    const Result<void> above = remove_profile_folder(clone_at(profiles_root().string()), beside);
    ASSERT_FALSE(above);
    EXPECT_EQ(core_error_message(above.error()),
              "Operation failed: Profile folder '" + profiles_root().string() +
                  "' was not removed: it is or holds the profile folder of clone 'Ten' (" +
                  (profiles_root() / "Work-10").string() + ")");
    EXPECT_TRUE(fs::exists(profile / "UserData/file"));

    // With the same kept list, the folder beside the kept one can go.
    ASSERT_TRUE(remove_profile_folder(clone_at(profile.string()), beside));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_EQ(read_file(profiles_root() / "Work-10/file"), "k");
}

// The user's configuration and runtime folders are kept like the program's
// own, and a kept folder reached through a linked parent is still the same
// folder: its text alone would not show it.
TEST_F(ProfileFoldersTest, RemovalKeepsTheSessionsFoldersAndKeptOnesReachedThroughALink) {
    const fs::path other = profiles_root() / "Other";
    write_file(other / "UserData/file", "k");
    fs::create_directories(home_.root() / "links");
    // Gives the profiles a second spelling: links/profiles/Other and profiles/Other are one folder
    // with different texts, so the comparison has to resolve links.
    fs::create_directory_symlink(profiles_root(), home_.root() / "links/profiles");
    write_file(home_.config_home() / "settings.ini", "c");
    write_file(home_.runtime_dir() / "bus", "r");
    const std::vector<KeptFolder> kept{{other, "the profile folder of clone 'Other'"}};

    // kept_path is the path expected in the message. It is the kept folder's own spelling, also
    // when the clone reached it through the link.
    struct Case {
        fs::path folder;
        std::string holds;
        fs::path kept_path;
    };
    const std::vector<Case> cases{
        {home_.config_home(), "$XDG_CONFIG_HOME", home_.config_home()},
        {home_.runtime_dir(), "$XDG_RUNTIME_DIR", home_.runtime_dir()},
        {home_.root() / "links/profiles/Other", "the profile folder of clone 'Other'", other},
        {home_.root() / "links/profiles", "the profile folder of clone 'Other'", other},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.folder.string());
        const std::string held = ": it is or holds " + row.holds + " (" + row.kept_path.string() + ")";
        const Result<void> removed = remove_profile_folder(clone_at(row.folder.string()), kept);
        ASSERT_FALSE(removed);
        EXPECT_EQ(core_error_message(removed.error()),
                  "Operation failed: Profile folder '" + row.folder.string() + "' was not removed" + held);
        // Applies the same rules without deleting anything. The caller supplies the verb phrase,
        // here "is kept", and the reason after it is the same as in the removal's message.
        const Result<void> checked = check_profile_folder_removal(clone_at(row.folder.string()), kept, "is kept");
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().text, "Profile folder '" + row.folder.string() + "' is kept" + held);
    }
    // Reading the files back shows that the refusal came before any deletion.
    EXPECT_EQ(read_file(other / "UserData/file"), "k");
    EXPECT_EQ(read_file(home_.config_home() / "settings.ini"), "c");
    EXPECT_EQ(read_file(home_.runtime_dir() / "bus"), "r");
}

// The home, the XDG folders and the data root are kept when the link is on
// their own side too: HOME a link to the real home, a clone folder naming
// the real one (or a folder above it).
TEST_F(ProfileFoldersTest, RemovalKeepsFoldersWhoseOwnPathsGoThroughALink) {
    const fs::path links = home_.root() / "links";
    const fs::path real_home = home_.root() / "x" / "home_real";
    const fs::path real_config = home_.root() / "y" / "config_real";
    const fs::path real_data = home_.root() / "z" / "data_real";
    const fs::path real_other = home_.root() / "w" / "other_real";
    // Each real folder gets a marker file, read again at the end to show that none was touched.
    for (const fs::path& real : {real_home, real_config, real_data, real_other}) write_file(real / "mine", "m");
    fs::create_directories(links);
    fs::create_directory_symlink(real_home, links / "home");
    fs::create_directory_symlink(real_config, links / "config");
    fs::create_directory_symlink(real_data, links / "data");
    fs::create_directory_symlink(real_other, links / "other");
    // The variables have to point at the links before data_root() and default_profiles_root() are
    // called below, since both take their paths from the environment.
    home_.environment().set("HOME", (links / "home").string());
    home_.environment().set("XDG_CONFIG_HOME", (links / "config").string());
    home_.environment().set("XDG_DATA_HOME", (links / "data").string());
    fs::create_directories(data_root());
    write_file(default_profiles_root() / "mine", "m");
    const std::vector<KeptFolder> kept{{links / "other", "the profile folder of clone 'Other'"}};

    // Tells the two kinds of refusal apart: the general one, whose error text is the bare path,
    // and the one that names a kept folder and its path.
    struct Case {
        fs::path folder;
        std::string held;  // empty: refused as unsafe whatever the store holds
    };
    // In this table the real paths are the clone's, and the links are on the side of the kept
    // folders. The home, the folder above it and the data root itself get the general refusal. A
    // folder that merely holds the configuration folder, the data root or another clone gets a
    // reason, with the kept path spelled through its link.
    const std::vector<Case> cases{
        {real_home, ""},
        {real_home.parent_path(), ""},
        {real_home / "MirrovaneData", ""},
        {real_data / "Mirrovane", ""},
        {real_config.parent_path(), "$XDG_CONFIG_HOME (" + (links / "config").string() + ")"},
        {real_data, "the data root (" + data_root().string() + ")"},
        {real_other.parent_path(), "the profile folder of clone 'Other' (" + (links / "other").string() + ")"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.folder.string());
        const Result<void> removed = remove_profile_folder(clone_at(row.folder.string()), kept);
        ASSERT_FALSE(removed);
        if (row.held.empty()) {
            EXPECT_EQ(removed.error().kind, CoreErrorKind::UnsafePathOperation);
            EXPECT_EQ(removed.error().text, row.folder.string());
        } else {
            EXPECT_EQ(core_error_message(removed.error()), "Operation failed: Profile folder '" + row.folder.string() +
                                                               "' was not removed: it is or holds " + row.held);
        }
    }
    // default_profiles_root() is read through the data link, so its marker also shows that the
    // tree behind that link is whole.
    for (const fs::path& real : {real_home, real_config, real_data, real_other, default_profiles_root()})
        EXPECT_EQ(read_file(real / "mine"), "m") << real;
}

// Another clone's folder keeps what lies inside it: a clone whose folder is
// the other's UserData would otherwise take the other's logins with it.
TEST_F(ProfileFoldersTest, RemovalKeepsWhatLiesInsideAnotherClonesFolder) {
    const fs::path other = profiles_root() / "Other";
    write_file(other / "UserData/Default/Login Data", "secret");
    fs::create_directories(home_.root() / "links");
    fs::create_directory_symlink(profiles_root(), home_.root() / "links/profiles");
    // The third field extends the protection to whatever lies below the folder. The other tests
    // leave it out and protect the folder itself and those above it.
    const std::vector<KeptFolder> kept{{other, "the profile folder of clone 'Other'", true}};
    const std::string inside = ": it lies inside the profile folder of clone 'Other' (" + other.string() + ")";
    // The last path goes through the link, so "inside" must be judged on resolved paths and not on
    // a common beginning of the text.
    for (const fs::path& folder :
         {other / "UserData", other / "UserData/Default", home_.root() / "links/profiles/Other/UserData"}) {
        SCOPED_TRACE(folder.string());
        const Result<void> removed = remove_profile_folder(clone_at(folder.string()), kept);
        ASSERT_FALSE(removed);
        EXPECT_EQ(core_error_message(removed.error()),
                  "Operation failed: Profile folder '" + folder.string() + "' was not removed" + inside);
    }
    // A folder not made yet, below a linked parent, is told the same.
    const fs::path later = home_.root() / "links/profiles/Other/Later/Deeper";
    // The last two parts of this path do not exist, so it cannot be resolved as a whole. The
    // existing part, links/profiles/Other, has to be resolved first and the rest put behind it to
    // see that it lies inside the other clone.
    const Result<void> checked = check_profile_folder_removal(clone_at(later.string()), kept, "is kept");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text, "Profile folder '" + later.string() + "' is kept" + inside);
    EXPECT_EQ(read_file(other / "UserData/Default/Login Data"), "secret");

    // A record naming a folder no clone could own (the home) keeps nothing
    // inside it, or no clone of the home could ever go.
    const fs::path work = home_.home() / "Clones/Work";
    // Lies below the home, which the kept list passed to the removal marks as protecting its
    // contents. That protection must not apply to the home, or this clone could not be removed.
    write_file(work / "UserData/file", "w");
    ASSERT_TRUE(remove_profile_folder(clone_at(work.string()),
                                      {{home_.home(), "the profile folder of clone 'Everything'", true}}));
    EXPECT_FALSE(fs::exists(work));
}

// A folder chosen by hand or as the profiles root must be absolute and a
// folder some removal could take; a person's own folder is fine.
TEST_F(ProfileFoldersTest, AChosenFolderIsRefusedWhenNoRemovalCouldTakeIt) {
    const std::string home = home_.home().string();
    write_file(home_.home() / "Documents/letter.odt", "mine");
    fs::create_directories(home_.runtime_dir());
    const fs::path icons = data_root() / "Icons";
    const std::vector<KeptFolder> kept{{icons, "the icons folder"}};
    // Builds the "is or holds" reason. The path in it is that of the kept folder, which can differ
    // from the chosen one, as when the data home holds the data root.
    const auto in = [](const std::string& role, const fs::path& path) {
        return "it is or holds " + role + " (" + path.string() + ")";
    };
    // Names the home folder even when the chosen folder lies above it, so one text serves the rows
    // for both.
    const std::string home_reason = "it is the home folder or a folder above it (" + home + ")";

    // A reason of nullopt means that the folder is accepted.
    struct Case {
        ChosenFolder use;
        std::string folder;
        std::optional<std::string> reason;
    };
    // The two uses differ in two places. "/srv" and the default profiles root are refused as a
    // profile folder, which would be deleted with its clone, but accepted as a profiles root,
    // which only holds such folders. A folder that holds the data root is refused for both.
    const std::vector<Case> cases{
        {ChosenFolder::ProfileFolder, "rel/dir", "it is not an absolute path"},
        {ChosenFolder::ProfileFolder, "./rel", "it is not an absolute path"},
        {ChosenFolder::ProfileFolder, "  ", "it is empty"},
        {ChosenFolder::ProfileFolder, "/", "it is the file system's root"},
        {ChosenFolder::ProfileFolder, "/srv/..", "it is the file system's root"},
        {ChosenFolder::ProfileFolder, "/srv", "it lies directly in the file system's root"},
        {ChosenFolder::ProfileFolder, home, home_reason},
        {ChosenFolder::ProfileFolder, home + "/Documents/..", home_reason},
        {ChosenFolder::ProfileFolder, home_.root().string(), home_reason},
        {ChosenFolder::ProfileFolder, data_root().string(), "it is the data root (" + data_root().string() + ")"},
        {ChosenFolder::ProfileFolder, default_profiles_root().string(),
         "it is the default profiles root (" + default_profiles_root().string() + ")"},
        {ChosenFolder::ProfileFolder, home_.data_home().string(), in("the data root", data_root())},
        {ChosenFolder::ProfileFolder, home_.config_home().string(), in("$XDG_CONFIG_HOME", home_.config_home())},
        {ChosenFolder::ProfileFolder, home_.runtime_dir().string(), in("$XDG_RUNTIME_DIR", home_.runtime_dir())},
        {ChosenFolder::ProfileFolder, icons.string(), in("the icons folder", icons)},
        {ChosenFolder::ProfileFolder, home + "/Documents", std::nullopt},
        {ChosenFolder::ProfileFolder, (profiles_root() / "Work").string(), std::nullopt},
        {ChosenFolder::ProfilesRoot, "goreli/klasor", "it is not an absolute path"},
        {ChosenFolder::ProfilesRoot, "", "it is empty"},
        {ChosenFolder::ProfilesRoot, "/", "it is the file system's root"},
        {ChosenFolder::ProfilesRoot, home, home_reason},
        {ChosenFolder::ProfilesRoot, home_.data_home().string(), in("the data root", data_root())},
        {ChosenFolder::ProfilesRoot, home_.config_home().string(), in("$XDG_CONFIG_HOME", home_.config_home())},
        {ChosenFolder::ProfilesRoot, default_profiles_root().string(), std::nullopt},
        {ChosenFolder::ProfilesRoot, "/srv", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("'" + row.folder + "'" + (row.use == ChosenFolder::ProfilesRoot ? " as a root" : ""));
        // Compares the exact reason and not just the fact of a refusal, so the order of the checks
        // counts: the data root must be called by its own name and not fall under the "is or
        // holds" wording.
        EXPECT_EQ(never_chosen_reason(row.folder, row.use, kept), row.reason);
    }
}

TEST_F(ProfileFoldersTest, ForeignEntriesAreWhatTheFolderSetDoesNotName) {
    const fs::path profile = profiles_root() / "Chosen";
    EXPECT_EQ(foreign_profile_entries(profile.string()).value(), std::vector<std::string>{}) << "missing is empty";
    write_file(profile / "UserData/Default/Cookies", "c");
    // Only the top level is compared with the folder set. A file inside Home belongs to the clone,
    // whatever it is called.
    write_file(profile / "Home/.bashrc", "b");
    fs::create_directories(profile / "Temp");
    EXPECT_EQ(foreign_profile_entries(profile.string()).value(), std::vector<std::string>{});
    write_file(profile / "notes.txt", "n");
    // The link is listed under its own name and not followed, although it leads to a folder.
    fs::create_directory_symlink(home_.home(), profile / "home-link");
    fs::create_directories(profile / "Photos");
    // The names are expected in byte order, which puts the upper-case "Photos" before the
    // lower-case ones.
    EXPECT_EQ(foreign_profile_entries(profile.string()).value(),
              (std::vector<std::string>{"Photos", "home-link", "notes.txt"}));
}

TEST_F(ProfileFoldersTest, RemovalActsOnTheNormalisedPath) {
    // This folder has to exist, because the path used below passes through it on the way to the
    // other one.
    const fs::path kept = profiles_root() / "Kept";
    const fs::path doomed = profiles_root() / "Doomed";
    write_file(kept / "file", "k");
    write_file(doomed / "file", "d");
    // "Kept/./../Doomed" names Doomed lexically; it is Doomed that goes.
    ASSERT_TRUE(remove_profile_folder(clone_at((kept / "." / ".." / "Doomed").string())));
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(read_file(kept / "file"), "k");
    EXPECT_TRUE(remove_profile_folder(clone_at("/no/such/profile/folder")));
}

// Runs `body` in a child process for which permissions bind as they do for a
// person: as root (as in CI) the child becomes the unprivileged user 65534,
// who must own what it is to change. Returns the child's exit code, 77 when
// the user cannot be taken on.
constexpr uid_t unprivileged_user = 65534;

// The body works on a copy of the process, so changes to variables and test failures recorded in
// it are lost; it can report back through its exit code and files. A result of -1 means that the
// fork or the wait failed or that a signal ended the child.
int run_unprivileged(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The order is needed: groups first, then the group id, and the user id last. Once setuid
        // has given up root, the process may no longer change its groups.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_user) != 0 || ::setuid(unprivileged_user) != 0))
            _exit(77);
        // _exit skips destructors and exit handlers. A normal exit could run clean-up in the child
        // for things the parent still uses.
        _exit(body());
    }
    int status = 0;
    // A child ended by a signal has no exit code, so the status must be tested before WEXITSTATUS
    // is read.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Hands `root` and everything below it (links themselves) to the
// unprivileged user when the test runs as root.
void hand_over(const fs::path& root) {
    // Without root the files already belong to the user who will run the body, and changing owners
    // would not be permitted.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(root.c_str(), unprivileged_user, unprivileged_user), 0);
    // The iterator does not enter linked folders by default, so ownership changes stay within this
    // tree. An ASSERT in this helper ends the helper alone; the calling test runs on with the
    // failure recorded.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), unprivileged_user, unprivileged_user), 0) << entry.path();
}

// A folder of the test's own that the unprivileged user can reach, for the
// trees it is to change: the test's folder, or else its short base under
// /tmp, as the test's folder may lie below one closed to others (a TMPDIR
// inside a private folder). Each is opened to others for passing through.
// Nothing when neither can be reached (a root file system left at 0700).
std::optional<fs::path> folder_the_unprivileged_user_reaches(const testing::TempHome& home) {
    for (const fs::path& candidate : {home.root(), home.short_temp_base()}) {
        // The mode becomes 0711: others can pass through to a path they know but cannot list the
        // folder.
        fs::permissions(candidate, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The check has to run in the child, since root would pass it anyway. access() judges by
        // the real user id, which setuid changes together with the effective one when called by
        // root.
        if (run_unprivileged([&] { return ::access(candidate.c_str(), X_OK) == 0 ? 0 : 1; }) == 0) return candidate;
    }
    return std::nullopt;
}

std::string unreachable_reason(const testing::TempHome& home) {
    return "user " + std::to_string(unprivileged_user) + " can reach neither " + home.root().string() + " nor " +
           home.short_temp_base().string() + ": a folder above each is closed to others";
}

// Programs leave read-only folders behind (a module cache is 0555, files
// 0444); the removal gets through them, while a folder outside the tree that
// a link reaches keeps its mode and its files.
TEST_F(ProfileFoldersTest, RemovalGetsThroughReadOnlyFoldersButChangesNothingOutsideTheTree) {
    const std::optional<fs::path> reachable = folder_the_unprivileged_user_reaches(home_);
    if (!reachable) GTEST_SKIP() << unreachable_reason(home_);
    const fs::path work = *reachable / "work";
    // The profile and the outside folder both lie below work, so hand_over() gives the child
    // ownership of both. The child could then change the outside folder's mode too, which is what
    // makes the later check on it meaningful.
    const fs::path profile = work / "Work-1";
    const fs::path outside = work / "outside";
    write_file(profile / "Home/go/pkg/mod/cache/module.zip", "m");
    write_file(profile / "UserData/sealed/secret", "s");
    write_file(outside / "kept.txt", "k");
    fs::create_directory_symlink(outside, profile / "Home/outside");
    hand_over(work);
    // Modes are tightened once the files are written and handed over. In a run without root,
    // nothing more could be added to a folder at 0555.
    for (const fs::path& folder : {profile / "Home/go/pkg/mod/cache", profile / "Home/go/pkg/mod", outside})
        fs::permissions(folder, fs::perms(0555));
    fs::permissions(profile / "Home/go/pkg/mod/cache/module.zip", fs::perms(0444));
    // With mode 0 even the owner cannot list the folder, so removal must give itself permission
    // before reading it and not just before deleting.
    fs::permissions(profile / "UserData/sealed", fs::perms(0));
    // Locks the root of the tree as well. Its direct children can be deleted only after this
    // folder's own mode is changed.
    fs::permissions(profile, fs::perms(0500));

    const int code = run_unprivileged([&] { return remove_tree_no_follow(profile) && !fs::exists(profile) ? 0 : 1; });
    if (code == 77) GTEST_SKIP() << "the unprivileged user cannot be taken on here";
    EXPECT_EQ(code, 0) << "a read-only folder kept the tree";
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile)));
    // The link inside the tree points here, so a mode change that followed links would show as
    // something other than 0555.
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0555));
    EXPECT_EQ(read_file(outside / "kept.txt"), "k");
    fs::permissions(outside, fs::perms::owner_all);  // so that the test's folder can go
}

// A folder that is not ours stays read-only; the failure names what could
// not be removed. Only root can make such a folder inside the tree.
TEST_F(ProfileFoldersTest, ARemovalThatFailsNamesThePathItCouldNotRemove) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
    const std::optional<fs::path> reachable = folder_the_unprivileged_user_reaches(home_);
    if (!reachable) GTEST_SKIP() << unreachable_reason(home_);
    const fs::path work = *reachable / "work";
    const fs::path profile = work / "Work-2";
    write_file(profile / "Home/theirs/file", "t");
    write_file(profile / "Home/mine", "m");
    hand_over(work);
    // Gives these two back to root after the hand-over, which would otherwise undo it. At 0555 the
    // child can list the folder but neither delete from it nor change its mode.
    ASSERT_EQ(::lchown((profile / "Home/theirs").c_str(), 0, 0), 0);
    ASSERT_EQ(::lchown((profile / "Home/theirs/file").c_str(), 0, 0), 0);
    fs::permissions(profile / "Home/theirs", fs::perms(0555));
    // Lies in work, which the child owns, and outside the profile, so the child can write it and
    // the removal does not touch it. It carries the error text from the child to the parent.
    const fs::path message = work / "message.txt";

    const int code = run_unprivileged([&] {
        const Result<void> removed = remove_tree_no_follow(profile);
        // An unexpected success gives exit code 1, so the parent can tell it from a child that
        // could not change user, which gives 77.
        if (removed) return 1;
        write_file(message, core_error_message(removed.error()));
        return 0;
    });
    if (code == 77) GTEST_SKIP() << "the unprivileged user cannot be taken on here";
    ASSERT_EQ(code, 0) << "the removal reported success";
    // The message names the file that could not be deleted and not the profile at the top. Error
    // 13 is EACCES on Linux.
    EXPECT_EQ(read_file(message), "IO error: '" + (profile / "Home/theirs/file").string() +
                                      "' could not be removed: Permission denied (os error 13)");
    EXPECT_EQ(fs::status(profile / "Home/theirs").permissions(), fs::perms(0555)) << "not ours to change";
    EXPECT_EQ(read_file(profile / "Home/theirs/file"), "t");
}

// A folder where another mount begins is treated like a junction: never
// entered, so the files of the mounted tree survive. Needs a private mount
// namespace, which the test makes in a child process.
TEST_F(ProfileFoldersTest, AMountedFolderInsideTheTreeIsNeverEntered) {
    const fs::path outside = home_.root() / "mounted-source";
    write_file(outside / "survivor.txt", "alive");
    const fs::path profile = profiles_root() / "Work-5";
    // An empty folder to serve as the mount point; the file beside it shows whether the rest of
    // the tree is still removed.
    fs::create_directories(profile / "UserData/mount");
    write_file(profile / "UserData/plain.txt", "p");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new namespace can still pass mounts on to the one it came from, so the whole tree is
        // made private before the bind mount. Both folders are on the test's own file system, and
        // a bind mount keeps its device number, so comparing device numbers would not reveal it.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(outside.c_str(), (profile / "UserData/mount").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const Result<void> removed = remove_tree_no_follow(profile);
        const bool survived = read_file(outside / "survivor.txt") == "alive";
        const bool plain_gone = !fs::exists(profile / "UserData/plain.txt");
        // Exit code 0 stands for four things at once: the removal failed, with an Io error, the
        // mounted file survived, and the plain file is gone. A mount in the tree thus makes the
        // call fail without saving the files around it.
        _exit(!removed && removed.error().kind == CoreErrorKind::Io && survived && plain_gone ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Creating the namespace or the mount takes rights that a normal user or a container may lack,
    // so this is a skip and not a failure.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "removal entered the mount or reported success";
    // Checks again from the parent, where the mount was never visible, that the source folder kept
    // its file.
    EXPECT_EQ(read_file(outside / "survivor.txt"), "alive");
}

}  // namespace
}  // namespace mirrovane::launcher
