// The desktop entries written for clones: one line per key whatever the names
// and folders hold, an Exec line that reads back to the same arguments (by our
// reader and by GLib's, which the desktops use), the validator's approval,
// control characters of a name as spaces, and the refusal of the program's
// and the icon's values that cannot stay on one line.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/launcher/desktop_entry.h"
#include "core/launcher/shortcuts.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

#ifdef MIRROVANE_TEST_HAVE_GLIB
#include <glib.h>
#endif

// POSIX leaves the declaration of environ to the program. run_program passes it to posix_spawnp,
// so the child sees the same variables as the test.
extern char** environ;

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// An exit_code of -1 stands for a program that gave no exit status: the pipe or the spawn failed,
// or a signal ended it. No real exit status is negative, so a check against 0 cannot pass by
// mistake.
struct ProgramRun {
    int exit_code = -1;
    std::string output;
};

// Runs a program directly (no shell: the paths hold quotes and dollars) with
// its standard output and error collected.
ProgramRun run_program(const Arguments& arguments) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error share one pipe, so a single read loop collects both and the child
    // cannot stall on a second pipe that nobody empties.
    posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 2);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    std::vector<char*> argv;
    // The array borrows the strings' own buffers, so `arguments` must outlive the spawn.
    // posix_spawnp takes non-const pointers but does not write through them, and it finds the end
    // of the list by the null pointer added below.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    ProgramRun run;
    char buffer[4096];
    // The read ends when no write end is left open, which is why the parent closes its own copy
    // first; otherwise this loop would wait forever. Reading comes before waitpid because a child
    // that fills the pipe would block and never exit.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, got);
    ::close(channel[0]);
    // After a failed spawn there is no child to collect, and pid is not a child's id to wait for.
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Works on the raw text, without the key file's rules, so a repeated key shows up as a second
// line. A last line without a newline counts too: in "Exec=a\nPath=b" the search for "Path=" goes
// on at offset 7, finds no further newline and still keeps "Path=b".
std::vector<std::string> lines_starting_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return found;
}

#ifdef MIRROVANE_TEST_HAVE_GLIB
// GLib's reading of Exec: the key file's string rules, "%%" to "%", then the
// shell-style argument split.
std::optional<Arguments> glib_exec_arguments(const fs::path& file) {
    GKeyFile* keys = g_key_file_new();
    std::optional<Arguments> result;
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        // GLib undoes the key file's backslash escapes here, and gives null when the key is
        // missing; the loop and the split below both check for that.
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        std::string expanded;
        // Takes two percent signs as one and leaves a single one alone, so "100%%" becomes "100%"
        // and "%%u" becomes "%u".
        for (const char* c = exec; c && *c; ++c) {
            if (*c == '%' && c[1] == '%') ++c;
            expanded.push_back(*c);
        }
        gchar** argv = nullptr;
        // The split fails on an unclosed quote or an empty command line. The result then stays
        // nullopt, which equals no expected list, so the comparing test fails.
        if (exec && g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
            result.emplace();
            for (gchar** argument = argv; *argument; ++argument) result->push_back(*argument);
            g_strfreev(argv);
        }
        g_free(exec);
    }
    g_key_file_free(keys);
    return result;
}
#endif

// Each test gets a fresh temporary home, while the executable path override belongs to the process
// and has to be taken back in TearDown.
class DesktopEntryTest : public ::testing::Test {
protected:
    void TearDown() override { platform::testing::set_executable_path_override(std::nullopt); }

    // Puts the program, icon and profile below `folder`, so an awkward folder name reaches Exec,
    // Icon and Path at once. Only the icon is written to disk. The override is replaced on each
    // call, so an entry names the program of the latest clone made here.
    CloneInstance clone_in(const fs::path& folder, const std::string& name) {
        CloneInstance clone;
        clone.id = uuid_v4();
        clone.name = name;
        clone.profileDirectoryPath = (folder / "profile").string();
        clone.iconPngPath = (folder / "icon.png").string();
        // The first 8 characters of the id are its first group:
        // 1a2b3c4d-0000-4000-8000-000000000001 gives mirrovane-1a2b3c4d.
        clone.wmClassOrAumid = "mirrovane-" + uuid_to_string(clone.id).substr(0, 8);
        testing::write_file(clone.iconPngPath, "png");
        platform::testing::set_executable_path_override(folder / "bin" / "mirrovane-app");
        return clone;
    }

    testing::TempHome home;
};

TEST_F(DesktopEntryTest, AwkwardNamesAndFoldersGiveOneLineEachThatReadsBack) {
    struct Case {
        std::string name;
        std::string folder;
    };
    // The name ends up in Name and Comment, the folder in Exec, Path and Icon, so each row tries
    // both the plain value rules and the stricter Exec quoting.
    const std::vector<Case> cases{
        {"Team's Chat", "two words"},
        {"Pay $HOME `id` now", "cost $5 and `date`"},
        {"100% Work", "percent %u %% here"},
        {"Back\\slash \"quoted\"", "back\\slash \"and\" quote's"},
        {"Çağrı İş Ünü", "ünïcödé ğüşiöç 日本"},
        {" padded ", "semi;colon & pipe | hash # (paren) *star? ~tilde <lt> =eq"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name + " / " + row.folder);
        const fs::path folder = home.root() / row.folder;
        const CloneInstance clone = clone_in(folder, row.name);

        const auto written = write_clone_shortcuts(clone, false);
        ASSERT_TRUE(written) << core_error_message(written.error());
        EXPECT_EQ(written->parent_path(), home.data_home() / "applications" / "Mirrovane");
        const std::string text = testing::read_file(*written);

        // Counted in the raw text first, because the parsed group holds one value per key and
        // cannot show a second line.
        ASSERT_EQ(lines_starting_with(text, "Exec=").size(), 1u) << text;
        ASSERT_EQ(lines_starting_with(text, "Path=").size(), 1u) << text;
        ASSERT_EQ(lines_starting_with(text, "Icon=").size(), 1u) << text;

        // Nothing creates the bin folder, so none of our programs lies beside the executable and
        // the entry starts the overridden path itself.
        const Arguments expected{(folder / "bin" / "mirrovane-app").string(), "--launch-clone",
                                 uuid_to_string(clone.id)};
        const auto group = read_desktop_entry_group(text);
        ASSERT_TRUE(group);
        EXPECT_EQ(split_exec_arguments(group->at("Exec")), expected);
        EXPECT_EQ(group->at("Path"), clone.profileDirectoryPath);
        EXPECT_EQ(group->at("Icon"), clone.iconPngPath);
        EXPECT_EQ(group->at("Name"), row.name);
        EXPECT_EQ(group->at("Comment"), "Mirrovane \u2014 " + row.name);
        EXPECT_EQ(group->at("StartupWMClass"), clone.wmClassOrAumid);
#ifdef MIRROVANE_TEST_HAVE_GLIB
        // A mistake shared by our writer and our reader would cancel out in the check above;
        // GLib's reader is independent of both.
        EXPECT_EQ(glib_exec_arguments(*written), expected);
#endif

        // The output must be empty as well, since a warning can come with exit code 0.
        const ProgramRun validation = run_program({"desktop-file-validate", written->string()});
        EXPECT_EQ(validation.exit_code, 0) << validation.output << text;
        EXPECT_EQ(validation.output, "");
    }
}

TEST_F(DesktopEntryTest, ArgumentsThatLookLikeFieldCodesOrAreEmptyReadBackUnchanged) {
    DesktopEntryFields fields;
    fields.name = "Args";
    fields.comment = "Args";
    fields.program = "/usr/bin/env";
    // The empty argument survives only if it is quoted, a desktop would take a bare %u for a field
    // code, and the fourth value is a, backslash, double quote, b. With the program, seven
    // arguments must come back in this order.
    fields.arguments = {"", "%u", "100%", "a\\\"b", "$x", "plain"};
    const auto text = desktop_entry_text(fields);
    ASSERT_TRUE(text);
    const auto group = read_desktop_entry_group(*text);
    ASSERT_TRUE(group);
    Arguments expected{fields.program};
    expected.insert(expected.end(), fields.arguments.begin(), fields.arguments.end());
    EXPECT_EQ(split_exec_arguments(group->at("Exec")), expected);
#ifdef MIRROVANE_TEST_HAVE_GLIB
    const fs::path file = home.root() / "args.desktop";
    testing::write_file(file, *text);
    EXPECT_EQ(glib_exec_arguments(file), expected);
    const ProgramRun validation = run_program({"desktop-file-validate", file.string()});
    EXPECT_EQ(validation.exit_code, 0) << validation.output << *text;
#endif
}

TEST_F(DesktopEntryTest, FileIsExecutableAndNoTemporaryFileStays) {
    const CloneInstance clone = clone_in(home.root() / "plain", "Plain");
    const auto written = write_clone_shortcuts(clone, false);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat(written->c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    std::vector<std::string> names;
    // Lists the whole folder, so a leftover under whatever name makes the comparison fail.
    for (const auto& entry : fs::directory_iterator(written->parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Plain.desktop"});
}

// A stored name keeps the control characters the name rules let through;
// the entry's Name and Comment carry each as a space, and a profile folder
// named after such a name goes without its Path key.
TEST_F(DesktopEntryTest, ControlCharactersOfTheNameBecomeSpacesInTheEntry) {
    struct Case {
        std::string name;
        std::string entry_name;
        std::string profile;  // below the clone's folder
        bool has_path;
    };
    // In the third row U+0085 and U+009F take two bytes each but become one space, while U+00A0 is
    // no control character and stays. "Del", U+007F, a space and U+0085 thus give three spaces
    // before "next". The literal is split before "end" because a hex escape would swallow the e.
    const std::vector<Case> cases{
        {"Ring\aBell", "Ring Bell", "Ring\aBell-1", false},
        {"Two\nLines\tand\rmore", "Two Lines and more", "profile", true},
        {"Del\x7f \xc2\x85"
         "next \xc2\x9f\xc2\xa0"
         "end",
         "Del   next  \xc2\xa0"
         "end",
         "profile", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.entry_name);
        CloneInstance clone = clone_in(home.root() / "fine", row.name);
        // Replaces the profile folder alone. The program and icon stay below "fine", where no
        // control character can get the entry refused.
        clone.profileDirectoryPath = (home.root() / "fine" / row.profile).string();
        const auto written = write_clone_shortcuts(clone, false);
        ASSERT_TRUE(written) << core_error_message(written.error());
        const std::string text = testing::read_file(*written);
        const auto group = read_desktop_entry_group(text);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->at("Name"), row.entry_name);
        EXPECT_EQ(group->at("Comment"), "Mirrovane \u2014 " + row.entry_name);
        EXPECT_EQ(group->count("Path"), row.has_path ? 1u : 0u);
        EXPECT_EQ(clone.name, row.name);
        const ProgramRun validation = run_program({"desktop-file-validate", written->string()});
        EXPECT_EQ(validation.exit_code, 0) << validation.output << text;
        fs::remove(*written);
    }
}

// The program and the icon are files of the machine, not names: a value of
// theirs that cannot stay on one line refuses the entry.
TEST_F(DesktopEntryTest, ValueThatCannotStayOnOneLineIsRefusedAndNothingIsWritten) {
    // The clone's name is harmless in both rows, so the refusal comes from the folder, which is
    // part of the program and icon paths.
    for (const char* folder : {"carriage\rreturn", "line\nbreak"}) {
        SCOPED_TRACE(folder);
        const CloneInstance clone = clone_in(home.root() / folder, "Fine");
        const auto written = write_clone_shortcuts(clone, false);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, CoreErrorKind::OperationFailed);
        // Not even the menu folder may appear: the refusal comes before anything is created. Both
        // rows share one home, so the second relies on the first having left nothing.
        EXPECT_FALSE(fs::exists(home.data_home() / "applications" / "Mirrovane"));
    }
}

}  // namespace
}  // namespace mirrovane::launcher
