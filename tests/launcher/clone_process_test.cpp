// Clones started for real: the helper program fake_app plays the cloned
// application and reports what it was started with.

#include "core/launcher/clone_process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json/reader.h"
#include "core/launcher/launch_plan.h"
#include "core/launcher/pid_record.h"
#include "core/launcher/profile_folders.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/platform/process.h"
#include "core/text/uuid.h"
#include "tests/helpers/fake_app_clone.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::is_alive;
using testing::logged;
using testing::read_file;
using testing::tracked_pids;
using testing::works_in_removed_folder;
using testing::write_file;

// What fake_app reported about itself.
struct Report {
    std::uint32_t pid = 0;
    // Equal to pid when the program leads a session of its own.
    std::uint32_t session = 0;
    std::string folder;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // NAME=VALUE in the process's order
    // Keyed by descriptor number, with what it is open on as the value; a descriptor leaked into
    // the program shows as an extra entry.
    std::map<int, std::string> descriptors;
    std::vector<std::uint32_t> children;

    // Gives nothing for an absent variable and the marker "<twice>" for a repeated one, so that a
    // comparison fails instead of quietly settling for one of the two. The equals sign is part of
    // the match: asking for TMP does not find TMPDIR.
    std::optional<std::string> variable(const std::string& name) const {
        std::optional<std::string> found;
        for (const std::string& entry : environment)
            if (entry.starts_with(name + "=")) {
                if (found) return "<twice>";
                found = entry.substr(name.size() + 1);
            }
        return found;
    }
};

// Undoes the escaping of the report: a backslash and n become a line break, a backslash before
// another character gives that character, and a lone backslash at the end stays. The second
// character of a pair is skipped, so two backslashes followed by n give one backslash and the
// letter n, not a line break.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads one "key value" pair a line; repeated keys such as arg and env add up in the order they
// came. Lines with an unknown key, such as "listening" or "handed over", are dropped, so tests
// that need those search the raw text instead. A number that does not parse throws and fails the
// test.
Report parse_report(const std::string& content) {
    Report report;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        const std::string line = content.substr(start, end - start);
        // A last line without a line break has no end to step over, so the scan is put at the end
        // of the content to finish the loop.
        start = end == std::string::npos ? content.size() : end + 1;
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // Cut at the first space alone, so a value keeps its own spaces. A line without a space
        // has an empty value.
        const std::string value = space == std::string::npos ? "" : unescaped(line.substr(space + 1));
        if (key == "pid") report.pid = static_cast<std::uint32_t>(std::stoul(value));
        else if (key == "sid") report.session = static_cast<std::uint32_t>(std::stoul(value));
        else if (key == "cwd") report.folder = value;
        else if (key == "arg") report.arguments.push_back(value);
        else if (key == "env") report.environment.push_back(value);
        else if (key == "child") report.children.push_back(static_cast<std::uint32_t>(std::stoul(value)));
        else if (key == "fd") {
            // The value is itself a pair: "0 /dev/null" becomes the entry 0 with "/dev/null".
            const std::size_t gap = value.find(' ');
            report.descriptors[std::stoi(value.substr(0, gap))] = value.substr(gap + 1);
        }
    }
    return report;
}

// Gives each test a home of its own and the way to run clones in it: clone() describes one,
// launch() starts it through launch_clone and returns what the helper reported, and the pids met
// on the way gather in started_ for TearDown. All clones of one test share a single report file,
// so a report is that of the latest launch.
class CloneProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        report_path_ = home_.root() / "report.txt";
        // Points the search for installed programs at a folder of the test, so that a browser on
        // the real machine plays no part. The setting lives outside the fixture, and so TearDown
        // has to undo it.
        platform::testing::set_probe_root(home_.root() / "machine");
        fs::create_directories(home_.root() / "machine");
    }

    void TearDown() override {
        platform::testing::set_probe_root({});
        // Nothing a test started may outlive it.
        for (std::uint32_t pid : started_) {
            if (is_alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
        }
    }

    // The profile folder is named after the first 8 characters of the id. A test that copies a
    // clone and gives the copy another id must therefore change the profile path too, or both
    // would share one folder. The variables are assigned, not appended, so further ones go in
    // after this call.
    CloneInstance clone(const std::string& mode = "sleep") {
        CloneInstance clone = testing::fake_app_clone("Work");
        clone.profileDirectoryPath =
            (home_.root() / "profiles" / ("Work-" + uuid_to_string(clone.id).substr(0, 8))).string();
        clone.environmentVariables = {{"FAKE_APP_REPORT", report_path_.string()}, {"FAKE_APP_MODE", mode}};
        return clone;
    }

    // The clone's program logs its start and each SIGTERM it gets (see
    // fake_app), and ignores them when `on_term` is "ignore".
    CloneInstance logging_clone(const std::string& mode = "sleep", const std::string& on_term = "end") {
        CloneInstance logging = clone(mode);
        logging.environmentVariables.push_back({"FAKE_APP_LOG", log_path_.string()});
        logging.environmentVariables.push_back({"FAKE_APP_ON_TERM", on_term});
        return logging;
    }

    // Launches and waits for the helper's report.
    Report launch(const CloneInstance& clone) {
        // The previous run's report must go first, or the wait below would be over at once and
        // hand back the old one.
        fs::remove(report_path_);
        const Result<RuntimeStatus> status = launch_clone(clone, {});
        if (!status) {
            ADD_FAILURE() << core_error_message(status.error());
            return {};
        }
        // Noted before the wait for the report, so a program that starts but never reports is
        // still ended by TearDown.
        started_.push_back(*status->pid);
        if (!eventually([&] { return fs::exists(report_path_); })) {
            ADD_FAILURE() << "the helper wrote no report";
            return {};
        }
        Report report = parse_report(read_file(report_path_));
        // The reporting process need not be the one launched: behind a wrapper script it is the
        // script's child. Both are noted, and the reported children with them.
        started_.insert(started_.end(), report.pid);
        started_.insert(started_.end(), report.children.begin(), report.children.end());
        return report;
    }

    // <short temporary folders' folder>/<the first `length` characters of the id, hyphens left out>
    fs::path short_temp(const CloneInstance& clone, std::size_t length) const {
        // For the id 0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f1, length 8 gives 0f1e2d3c and length 9
        // gives 0f1e2d3c4. The hyphens go before the cut, so they do not count towards the length.
        std::string id = uuid_to_string(clone.id);
        std::erase(id, '-');
        return short_temp_parent() / id.substr(0, length);
    }
    fs::path short_temp_parent() const { return home_.short_temp_base() / ("mv-" + std::to_string(::getuid())); }

    // Uses lstat, so a link to a private folder does not pass for one. The mask 07777 takes in the
    // set-id and sticky bits as well, so the mode must be exactly 0700. The ASSERT leaves this
    // helper alone; the calling test goes on.
    static void expect_private_folder(const fs::path& folder) {
        struct stat status {};
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0) << folder;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder << " is a real folder";
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(status.st_uid, ::geteuid()) << folder;
    }

    // Stores a record without any launch, at the path and in the form that the reading side uses,
    // so a test can make a clone's record name a process of its choice.
    void write_record(const CloneInstance& clone, const PidRecord& record) {
        fs::create_directories(pid_record_path(clone).parent_path());
        write_file(pid_record_path(clone), pid_record_to_json(record));
    }

    // A process of ours that is no clone's, as the kernel sees it.
    platform::ProcessSnapshot start_stranger(const std::string& mode = "sleep") {
        // Started through the platform layer directly, so no record names it. On failure the
        // result is an empty snapshot, whose pid 0 a caller can test for.
        platform::DetachedProcessRequest request;
        request.program = FAKE_APP_PATH;
        request.environment = {{"FAKE_APP_MODE", mode}};
        const auto stranger = platform::start_detached_process(request);
        if (!stranger) {
            ADD_FAILURE() << "the helper did not start";
            return {};
        }
        started_.push_back(*stranger);
        const auto process = platform::process_snapshot(*stranger);
        if (!process) ADD_FAILURE() << "the helper is not listed";
        return process.value_or(platform::ProcessSnapshot{});
    }

    // Members are initialised in the order they are declared, and log_path_ is built from home_,
    // so home_ has to stay above it.
    testing::TempHome home_;
    fs::path report_path_;
    fs::path log_path_ = home_.root() / "helper.log";
    std::vector<std::uint32_t> started_;
};

TEST_F(CloneProcessTest, TheProgramGetsThePlansArgumentsEnvironmentAndFoldersAndNothingElseOfOurs) {
    home_.environment().set("INHERITED_MARK", "from the parent");
    // Variable names are case-sensitive here: one that differs from a name of ours in case alone
    // belongs to the user and must pass through.
    home_.environment().set("Mirrovane_Name", "other case, other variable");
    home_.environment().set("HOME", home_.home().string());

    CloneInstance web = clone();
    web.kind = CloneKind::WebApp;
    web.webUrl = "https://mail.example.org";
    // The browser found by the probe is the helper itself.
    fs::create_directories(home_.root() / "machine/opt/google/chrome");
    // The web app row thereby starts the same helper as the others and can be checked by its
    // report.
    fs::create_symlink(FAKE_APP_PATH, home_.root() / "machine/opt/google/chrome/chrome");

    struct EngineCase {
        const char* what;
        CloneInstance clone;
    };
    std::vector<EngineCase> cases{{"web app", web}};
    for (auto [strategy, engine, what] :
         {std::tuple{LaunchStrategy::NativeLaunch, DetectedEngine::NativeDesktop, "native"},
          std::tuple{LaunchStrategy::ChromiumProfile, DetectedEngine::Chromium, "chromium"},
          std::tuple{LaunchStrategy::GeckoProfile, DetectedEngine::Gecko, "gecko"},
          std::tuple{LaunchStrategy::AutoDetect, DetectedEngine::VscodeFamily, "code editor"}}) {
        CloneInstance app = clone();
        app.strategy = strategy;
        app.detectedEngine = engine;
        // Isolation is left off for the native row and on for the other three, which matters for
        // whether a plan names temporary folders. The checks below follow the plan instead of
        // assuming which rows have them.
        app.isolateHomeAndKeyring = strategy != LaunchStrategy::NativeLaunch;
        // One argument with a space and one beyond ASCII: each must arrive as a single argument
        // with its bytes unchanged.
        app.customArguments = {"--with space", "ünïcode"};
        cases.push_back({what, app});
    }

    for (const EngineCase& row : cases) {
        SCOPED_TRACE(row.what);
        // The expectations come from the same plan function that is tested elsewhere by its own
        // means or not at all here: this test compares what the process received with what was
        // planned, not whether the plan is right.
        const LaunchPlan plan = build_launch_plan(row.clone);
        const Report report = launch(row.clone);

        // The program as the plan names it is expected as the first argument, ahead of the plan's
        // own.
        std::vector<std::string> expected_arguments{plan.program};
        expected_arguments.insert(expected_arguments.end(), plan.arguments.begin(), plan.arguments.end());
        EXPECT_EQ(report.arguments, expected_arguments);
        // The plan's variables, each once, the last of a name winning.
        std::map<std::string, std::string> planned;
        for (const EnvVarEntry& entry : plan.environment) planned[entry.key] = entry.value;
        // The plan names the profile's Temp folder, while the program is handed the short folder
        // instead. Both have to exist, which is checked after the loop.
        const fs::path temp = fs::path(row.clone.profileDirectoryPath) / "Temp";
        const fs::path short_folder = short_temp(row.clone, 8);
        for (const auto& [name, value] : planned) {
            if (name == "TMPDIR" || name == "TEMP" || name == "TMP") {
                EXPECT_EQ(value, temp.string()) << name;
                EXPECT_EQ(report.variable(name), short_folder.string()) << name << ": handed the short folder";
            } else {
                EXPECT_EQ(report.variable(name), value) << name;
            }
        }
        if (planned.count("TMPDIR")) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(short_folder))) << "a real folder, never a link";
            EXPECT_TRUE(fs::is_directory(temp)) << "the profile keeps its Temp folder";
        } else {
            // symlink_status looks at the name itself, so even a dangling link left there would
            // count as existing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(short_folder))) << "no short folder for a program given no Temp";
        }
        EXPECT_EQ(report.variable("INHERITED_MARK"), "from the parent");
        EXPECT_EQ(report.variable("Mirrovane_Name"), "other case, other variable");
        EXPECT_EQ(report.variable("HOME"), planned.count("HOME") ? planned["HOME"] : home_.home().string());

        EXPECT_EQ(fs::path(report.folder), fs::path(row.clone.profileDirectoryPath) / "Home");
        // Comparing the whole map also proves that no further descriptor of the test process
        // reached the program.
        EXPECT_EQ(report.descriptors,
                  (std::map<int, std::string>{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}));
        EXPECT_EQ(report.session, report.pid) << "a session of its own";
        EXPECT_TRUE(stop_clone(row.clone, {}));
    }
}

// The window sets toolkit choices for its own processes at start; a clone gets
// the environment as the program was given it, and its own settings still win.
TEST_F(CloneProcessTest, VariablesSetForThisProcessOnlyReachNoClone) {
    // Three cases: a variable that had a value before ours, one that was unset, and one that the
    // clone sets itself. The clone must see the old value, nothing, and its own value.
    home_.environment().set("MIRROVANE_TEST_CHOICE_KEPT", "as given");
    home_.environment().set("MIRROVANE_TEST_CHOICE_NEW", std::nullopt);
    home_.environment().set("MIRROVANE_TEST_CHOICE_PLANNED", std::nullopt);
    platform::set_variable_for_this_process_only("MIRROVANE_TEST_CHOICE_KEPT", "ours");
    platform::set_variable_for_this_process_only("MIRROVANE_TEST_CHOICE_NEW", "ours");
    // Set a second time, so that the first of our values cannot be mistaken for what the program
    // was given at its start.
    platform::set_variable_for_this_process_only("MIRROVANE_TEST_CHOICE_NEW", "ours again");
    platform::set_variable_for_this_process_only("MIRROVANE_TEST_CHOICE_PLANNED", "ours");
    EXPECT_EQ(platform::environment_variable("MIRROVANE_TEST_CHOICE_NEW"), "ours again")
        << "this process reads its own";

    CloneInstance work = clone();
    work.environmentVariables.push_back({"MIRROVANE_TEST_CHOICE_PLANNED", "the clone's"});
    const Report report = launch(work);
    EXPECT_EQ(report.variable("MIRROVANE_TEST_CHOICE_KEPT"), "as given");
    EXPECT_EQ(report.variable("MIRROVANE_TEST_CHOICE_NEW"), std::nullopt);
    EXPECT_EQ(report.variable("MIRROVANE_TEST_CHOICE_PLANNED"), "the clone's");
    EXPECT_TRUE(stop_clone(work, {}));
}

TEST_F(CloneProcessTest, ARunningCloneIsRecordedReportedAndStoppedWithAllItsChildren) {
    const CloneInstance work = clone("children");
    const Report report = launch(work);
    ASSERT_EQ(report.children.size(), 3u);

    const std::string record_text = read_file(pid_record_path(work));
    // Read with the general JSON reader, because the record's own reader accepts unknown keys and
    // would not reveal a fifth one.
    const auto record = json::parse_value(record_text);
    ASSERT_TRUE(record) << record_text;
    ASSERT_TRUE(record->is_object());
    std::vector<std::string> keys;
    for (const auto& [key, value] : record->as_object()) keys.push_back(key);
    // The reader hands the keys over in alphabetical order, not in the order in which they are
    // stored.
    EXPECT_EQ(keys, (std::vector<std::string>{"executable", "pid", "profilePath", "startedAt"}));
    EXPECT_EQ(record->find("pid")->as_number().unsigned_value, report.pid);
    EXPECT_EQ(record->find("executable")->as_string(), FAKE_APP_PATH);
    EXPECT_EQ(record->find("profilePath")->as_string(), work.profileDirectoryPath);
    // Others must have no access to the folder that holds the records.
    EXPECT_EQ(fs::status(pid_record_path(work).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    const RuntimeStatus status = read_runtime_status(work);
    EXPECT_TRUE(status.isRunning);
    EXPECT_EQ(status.pid, report.pid);
    EXPECT_GT(status.memoryBytes, 0u);
    // The three children are running too, so the count is not one of the whole process tree.
    EXPECT_EQ(status.processCount, 1u);
    EXPECT_EQ(status.startedAt, pid_record_from_json(record_text)->startedAt);

    EXPECT_TRUE(stop_clone(work, {}));
    EXPECT_FALSE(is_alive(report.pid));
    for (std::uint32_t child : report.children) EXPECT_FALSE(is_alive(child)) << "child " << child;
    EXPECT_FALSE(fs::exists(pid_record_path(work)));
    EXPECT_FALSE(read_runtime_status(work).isRunning);
    // With process and record gone, a second stop has nothing to do and says so by returning
    // false.
    EXPECT_FALSE(stop_clone(work, {})) << "nothing left to stop";
}

TEST_F(CloneProcessTest, AProgramThatEndsAtOnceIsNotRunningAndLeavesNoZombie) {
    const CloneInstance quick = clone("exit");
    const Report report = launch(quick);
    // Polling goes through read_runtime_status on purpose: that read is also what has to collect
    // the ended child, which the next line checks.
    ASSERT_TRUE(eventually([&] { return !read_runtime_status(quick).isRunning; }));
    EXPECT_FALSE(platform::process_snapshot(report.pid)) << "reaped, not left a zombie";
    EXPECT_TRUE(fs::exists(pid_record_path(quick))) << "a clone that ended by itself keeps its record";
    // False because no process was ended by it, yet the stop still has an effect: it clears the
    // stale record.
    EXPECT_FALSE(stop_clone(quick, {}));
    EXPECT_FALSE(fs::exists(pid_record_path(quick))) << "a stale record goes with the stop";
}

TEST_F(CloneProcessTest, ACloneStartedAgainKeepsEveryProcessTrackedAndItsEphemeralDataUntilNoneRuns) {
    CloneInstance ephemeral = clone();
    ephemeral.eraseDataOnExit = true;
    const fs::path profile(ephemeral.profileDirectoryPath);
    // Stands for data left by an earlier run. Nothing of the clone runs yet, so the first launch
    // must wipe it and then make the profile's folders again.
    write_file(profile / "UserData/last-run", "old");

    const Report first = launch(ephemeral);
    EXPECT_FALSE(fs::exists(profile / "UserData/last-run"));
    EXPECT_TRUE(fs::is_directory(profile / "Home/.local/state"));
    EXPECT_EQ(read_file(pid_record_path(ephemeral)).find("earlierProcesses"), std::string::npos)
        << "a record of one launch keeps the four-key form";

    write_file(profile / "UserData/this-run", "live");
    const Report second = launch(ephemeral);
    EXPECT_EQ(read_file(profile / "UserData/this-run"), "live") << "a running clone's data is never wiped";
    const auto record = pid_record_from_json(read_file(pid_record_path(ephemeral)));
    ASSERT_TRUE(record);
    // The record names the newest process in its main fields and moves the one before it into
    // earlierProcesses, so neither is lost.
    EXPECT_EQ(record->pid, second.pid);
    ASSERT_EQ(record->earlierProcesses.size(), 1u);
    EXPECT_EQ(record->earlierProcesses[0].pid, first.pid);
    EXPECT_EQ(read_runtime_status(ephemeral).pid, second.pid) << "the newest is reported";

    // The newest ends: the first still runs, is reported, and keeps the data.
    ::kill(static_cast<pid_t>(second.pid), SIGKILL);
    // The main pid of the record is dead now, so the status has to fall back to the earlier
    // process.
    EXPECT_TRUE(eventually([&] { return read_runtime_status(ephemeral).pid == first.pid; }));
    EXPECT_TRUE(read_runtime_status(ephemeral).isRunning);
    EXPECT_FALSE(platform::process_snapshot(second.pid)) << "the ended one was collected, not left a zombie";
    // The process launched last has ended, but the first one still runs. Whether a wipe is due
    // must depend on every tracked process, not on the newest alone.
    const Report third = launch(ephemeral);
    EXPECT_EQ(read_file(profile / "UserData/this-run"), "live");

    EXPECT_TRUE(stop_clone(ephemeral, {}));
    EXPECT_FALSE(is_alive(first.pid)) << "a stop ends every tracked process";
    EXPECT_FALSE(is_alive(third.pid));
    EXPECT_FALSE(fs::exists(pid_record_path(ephemeral)));
    // The stop left no process running, and so the ephemeral profile goes now.
    EXPECT_FALSE(fs::exists(profile));
}

// Launches at once, as a double click starts them: every process they start
// stays tracked, and none wipes an ephemeral profile under another's program.
TEST_F(CloneProcessTest, LaunchesAtOnceAreAllTrackedAndNoneWipesTheDataUnderAnother) {
    constexpr std::size_t at_once = 4;
    for (const bool ephemeral : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(ephemeral ? "ephemeral" : "keeping its data") + ", round " +
                         std::to_string(round));
            CloneInstance work = clone();
            work.eraseDataOnExit = ephemeral;
            // Holds each thread until all four have arrived, so that the launches truly compete.
            // Three rounds for each kind of clone give the race several chances to show.
            std::barrier ready(static_cast<std::ptrdiff_t>(at_once));
            // Sized beforehand so that each thread writes a slot of its own and no lock is needed.
            // A 0 left in a slot means that its launch failed.
            std::vector<std::uint32_t> pids(at_once, 0);
            std::vector<std::thread> launches;
            for (std::size_t i = 0; i < at_once; ++i)
                launches.emplace_back([&, i] {
                    ready.arrive_and_wait();
                    if (const Result<RuntimeStatus> status = launch_clone(work, {}); status && status->pid)
                        pids[i] = *status->pid;
                });
            for (std::thread& launch : launches) launch.join();
            // Added after the joins, because the threads must not grow the shared vector at the
            // same time.
            started_.insert(started_.end(), pids.begin(), pids.end());
            ASSERT_EQ(std::count(pids.begin(), pids.end(), 0u), 0) << "every launch started its program";

            // The sets must be equal: a launch that overwrote another's record would leave a pid
            // missing here.
            EXPECT_EQ(tracked_pids(work), std::set<std::uint32_t>(pids.begin(), pids.end()));
            // A wipe under a running program would leave it with a working folder that no longer
            // exists.
            for (const std::uint32_t pid : pids) EXPECT_FALSE(works_in_removed_folder(pid)) << pid;
            EXPECT_TRUE(stop_clone(work, {}));
            for (const std::uint32_t pid : pids) EXPECT_FALSE(is_alive(pid)) << pid << " outlived the stop";
        }
    }
}

// The program ignores SIGTERM, so the stop is surely still under way
// when the launch comes.
TEST_F(CloneProcessTest, ALaunchDuringAStopWaitsForItThenStartsAfreshAndTracked) {
    CloneInstance work = logging_clone("sleep", "ignore");
    work.eraseDataOnExit = true;
    const Report first = launch(work);
    // Waits until the program has logged its start, so that the stop meets one that is up and can
    // log the SIGTERM.
    ASSERT_TRUE(eventually([&] { return logged(log_path_, "start").size() == 1; }));

    // A plain bool is enough: the thread writes it and it is read after the join.
    bool stopped = false;
    std::thread stop([&] { stopped = stop_clone(work, {}); });
    // The logged SIGTERM shows that the stop has begun, and the program ignoring it keeps the stop
    // waiting while the launch is made. The result is kept for later instead of asserted here,
    // since the thread is still running.
    const bool asked = eventually([&] { return !logged(log_path_, "term").empty(); });
    const Result<RuntimeStatus> second = launch_clone(work, {});
    // Joined ahead of the assertions: a failed ASSERT returns from the test, and destroying a
    // thread that was not joined would end the whole test program.
    stop.join();
    if (second) started_.push_back(*second->pid);
    ASSERT_TRUE(asked) << "the stop asked the program to end";
    ASSERT_TRUE(second) << core_error_message(second.error());

    EXPECT_TRUE(stopped);
    EXPECT_FALSE(is_alive(first.pid)) << "forced once the wait was over";
    EXPECT_TRUE(is_alive(*second->pid));
    EXPECT_FALSE(works_in_removed_folder(*second->pid)) << "the stop's wipe came before the new start";
    // The first pid must be gone from the record as well: the new launch starts a fresh one and
    // does not carry the stopped process along.
    EXPECT_EQ(tracked_pids(work), std::set<std::uint32_t>{*second->pid});
    EXPECT_EQ(read_runtime_status(work).pid, second->pid);
}

// A stop asks first (SIGTERM), so that a program may save what it holds and
// end as when it is quit; what ignores it is forced after one wait, however
// many clones are stopped at once.
TEST_F(CloneProcessTest, AStopAsksFirstAndForcesWhatIgnoresItAfterOneWaitForAll) {
    const CloneInstance polite = logging_clone("children");
    const Report report = launch(polite);
    ASSERT_EQ(report.children.size(), 3u);
    // The time is taken just before the stop, so that the bound of 2 s measures the stop and not
    // the launch.
    const auto asked_at_once = std::chrono::steady_clock::now();
    EXPECT_TRUE(stop_clone(polite, {}));
    // Nothing to wait for once every process has ended on SIGTERM.
    EXPECT_LT(std::chrono::steady_clock::now() - asked_at_once, 2s);
    std::vector<std::uint32_t> processes{report.pid};
    processes.insert(processes.end(), report.children.begin(), report.children.end());
    const std::vector<std::uint32_t> asked = logged(log_path_, "term");
    for (const std::uint32_t pid : processes) {
        EXPECT_NE(std::find(asked.begin(), asked.end(), pid), asked.end()) << pid << " was not asked";
        EXPECT_FALSE(is_alive(pid));
    }

    // Starts the log anew, so that the counts of start and term below belong to the four stubborn
    // clones.
    fs::remove(log_path_);
    std::vector<CloneInstance> stubborn;
    std::vector<std::uint32_t> pids;
    for (int i = 0; i < 4; ++i) {
        stubborn.push_back(logging_clone("sleep", "ignore"));
        pids.push_back(launch(stubborn.back()).pid);
    }
    ASSERT_TRUE(eventually([&] { return logged(log_path_, "start").size() == pids.size(); }));
    // A clone given twice is stopped once.
    std::vector<CloneInstance> asked_to_stop = stubborn;
    // The result has one entry for each clone given, in the same order: four times true, then
    // false for the repeat of the first, which was already dealt with.
    asked_to_stop.push_back(stubborn.front());
    std::vector<bool> expected(stubborn.size(), true);
    expected.push_back(false);
    const auto stopping_at = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_clones(asked_to_stop, {}), expected);
    // One wait of a few seconds for all, not one for each of the four.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping_at, 8s);
    // SIGTERM once: a browser takes a second one while it shuts down as an
    // order to end at once, and leaves its session marked as crashed.
    const std::vector<std::uint32_t> ignored = logged(log_path_, "term");
    for (const std::uint32_t pid : pids) {
        // Exactly one is expected for each, the clone that was given twice included.
        EXPECT_EQ(std::count(ignored.begin(), ignored.end(), pid), 1) << pid;
        EXPECT_FALSE(is_alive(pid)) << pid << " was not forced";
    }
    for (const CloneInstance& each : stubborn) EXPECT_FALSE(fs::exists(pid_record_path(each)));
}

// What the program left in its process group is the clone's too, though no
// descendant: it gets SIGTERM and the wait, and is forced when it ignores
// SIGTERM, even once the program itself ended on it.
TEST_F(CloneProcessTest, WhatTheProgramLeftInItsGroupIsAskedAndForcedWithIt) {
    const CloneInstance leaving = logging_clone("orphan");
    const Report report = launch(leaving);
    ASSERT_EQ(report.children.size(), 1u);
    const std::uint32_t left = report.children[0];
    const auto process = platform::process_snapshot(left);
    // Looked up while it runs, since after the stop there is no parent left to read.
    ASSERT_TRUE(process);
    // Makes sure the case is the intended one: a search from the program down through its children
    // would not find this process.
    ASSERT_NE(process->parent, report.pid) << "no descendant";

    EXPECT_TRUE(stop_clone(leaving, {}));
    EXPECT_FALSE(is_alive(left)) << "forced after the wait";
    const std::vector<std::uint32_t> asked = logged(log_path_, "term");
    // Both pids must be in the log: being forced in the end is not enough, each has to be asked
    // first.
    EXPECT_NE(std::find(asked.begin(), asked.end(), report.pid), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), left), asked.end());
}

// The helper plays a single-instance program whose socket name under TMPDIR
// is as long as Qt's; the clone's profile path alone is too long for it. The
// short folder is the clone's data as much as its profile is.
TEST_F(CloneProcessTest, AProgramThatHandsOverToItsFirstInstanceKeepsTheCloneRunningUntilStopped) {
    CloneInstance single = clone("handover");
    single.isolateHomeAndKeyring = true;
    single.eraseDataOnExit = true;
    // The folder name is 72 letters, a hyphen and 8 characters of the id, 81 in all.
    single.profileDirectoryPath =
        (home_.root() / "profiles" / (std::string(72, 'n') + "-" + uuid_to_string(single.id).substr(0, 8))).string();
    const fs::path profile(single.profileDirectoryPath);
    // A socket path on Linux holds at most 107 bytes and a closing zero. The socket name used
    // below has 71 characters, and the slash before it makes 72.
    ASSERT_GT((profile / "Temp").string().size() + 72, 107u) << "the socket would not fit under the profile";

    const Report first = launch(single);
    // The raw text is kept because parse_report drops lines such as "listening". The line breaks
    // around the word make sure that it is a whole line.
    const std::string first_text = read_file(report_path_);
    EXPECT_NE(first_text.find("\nlistening\n"), std::string::npos) << first_text;
    const fs::path folder = short_temp(single, 8);
    EXPECT_EQ(first.variable("TMPDIR"), folder.string());
    // Under /tmp the folder may have 30 characters; with the 72 of slash and socket name that is
    // 102, within the 107. The test's own base may be longer than the 4 characters of /tmp, and
    // the difference is allowed for.
    EXPECT_LE(folder.string().size(), 30u + (home_.short_temp_base().string().size() - 4)) << "as short as under /tmp";
    const std::string socket = "8e2a1c5b7d9f4e3a6b0c2d4f6a8e1b3c-{3f2504e0-4f89-41d3-9a0c-0305e82c3301}";
    EXPECT_TRUE(fs::is_socket(folder / socket));
    write_file(profile / "UserData/session", "open");

    const Report second = launch(single);
    // The second process reached the first through its socket, which works only if both were
    // handed the same short folder.
    EXPECT_NE(read_file(report_path_).find("\nhanded over\n"), std::string::npos);
    // The status names the first instance once the second has ended.
    ASSERT_TRUE(eventually([&] { return read_runtime_status(single).pid == first.pid; }));
    EXPECT_TRUE(read_runtime_status(single).isRunning);
    EXPECT_FALSE(platform::process_snapshot(second.pid)) << "collected once it ended";

    launch(single);  // hands over again, and must not wipe the data under the first
    EXPECT_EQ(read_file(profile / "UserData/session"), "open");
    EXPECT_TRUE(fs::is_socket(folder / socket));
    EXPECT_TRUE(stop_clone(single, {}));
    EXPECT_FALSE(is_alive(first.pid));
    EXPECT_FALSE(fs::exists(profile));
    // An empty parent shows that nothing beside the folder was left either, such as the file that
    // claims its name.
    EXPECT_TRUE(fs::is_empty(short_temp_parent())) << "the short folder goes with the data, its claim with it";
    EXPECT_FALSE(read_runtime_status(single).isRunning);

    // A run that ended without a stop leaves its temporary files until the
    // next launch.
    const Report again = launch(single);
    write_file(folder / "left-over", "x");
    ::kill(static_cast<pid_t>(again.pid), SIGKILL);
    // Waits until the kill has taken effect. A launch made earlier would still find the clone
    // running and keep its files.
    ASSERT_TRUE(eventually([&] { return !read_runtime_status(single).isRunning; }));
    EXPECT_EQ(launch(single).variable("TMPDIR"), folder.string());
    EXPECT_FALSE(fs::exists(folder / "left-over"));
    EXPECT_TRUE(stop_clone(single, {}));
}

TEST_F(CloneProcessTest, ShortTemporaryFoldersArePrivateToTheirCloneAndNeverTakenOverALink) {
    CloneInstance first = clone();
    first.isolateHomeAndKeyring = true;
    // Ids alike up to their last character, so each further name is tried.
    CloneInstance second = first;
    CloneInstance third = first;
    first.id = parse_uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f1").value();
    second.id = parse_uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f2").value();
    third.id = parse_uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f3").value();
    // Separate profiles keep the three clones apart in all but the short name, which is what they
    // compete for.
    second.profileDirectoryPath = first.profileDirectoryPath + "-second";
    third.profileDirectoryPath = first.profileDirectoryPath + "-third";

    EXPECT_EQ(launch(first).variable("TMPDIR"), short_temp(first, 8).string());
    expect_private_folder(short_temp_parent());
    expect_private_folder(short_temp(first, 8));
    write_file(short_temp(first, 8) / "kept", "first's");
    ::chmod(short_temp(first, 8).c_str(), 0755);
    // The mode was loosened to 0755 before this launch. The clone's own folder is taken up again
    // with its content, and its mode goes back to 0700.
    EXPECT_EQ(launch(first).variable("TMPDIR"), short_temp(first, 8).string()) << "the same folder again";
    expect_private_folder(short_temp(first, 8));
    EXPECT_EQ(read_file(short_temp(first, 8) / "kept"), "first's");
    EXPECT_EQ(launch(second).variable("TMPDIR"), short_temp(second, 9).string()) << "the name is first's: one more";
    EXPECT_FALSE(fs::exists(short_temp(second, 9) / "kept"));
    EXPECT_TRUE(stop_clone(first, {}));
    EXPECT_TRUE(stop_clone(second, {}));
    EXPECT_EQ(read_file(short_temp(first, 8) / "kept"), "first's") << "a kept profile keeps its temporary files";

    // Whatever stands at a name without being claimed is passed over, and a
    // link is never followed: the next name is used.
    const fs::path elsewhere = home_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // A link, a folder and a file are put at the names of length 10, 11 and 12. Length 8 belongs
    // to the first clone and 9 to the second, so the first name free for the third is the one of
    // length 13.
    fs::create_directory_symlink(elsewhere, short_temp(third, 10));
    fs::create_directory(short_temp(third, 11));
    write_file(short_temp(third, 12), "a file");
    EXPECT_EQ(launch(third).variable("TMPDIR"), short_temp(third, 13).string());
    expect_private_folder(short_temp(third, 13));
    EXPECT_TRUE(stop_clone(third, {}));
    // A link put in place of a clone's own folder is not followed either.
    fs::remove_all(short_temp(first, 8));
    fs::create_directory_symlink(elsewhere, short_temp(first, 8));
    // Now 8 is a link, 9 is the second clone's, 10 to 12 are still blocked and 13 is the third's,
    // which leaves 14. Stopping a clone that keeps its data does not free its name.
    EXPECT_EQ(launch(first).variable("TMPDIR"), short_temp(first, 14).string());
    EXPECT_TRUE(stop_clone(first, {}));
    // Neither link was written through, and the next line shows that the unclaimed folder was not
    // used either.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(short_temp(third, 11)));
}

// Two clones alike in their first 8 characters: the second got a longer
// name, and keeps it once the shorter one comes free, or a program started
// again would miss its first instance's socket and run beside it.
TEST_F(CloneProcessTest, ACloneKeepsItsOneShortFolderWhenAShorterNameComesFree) {
    CloneInstance first = clone("handover");
    first.isolateHomeAndKeyring = true;
    CloneInstance second = first;
    first.id = parse_uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f1").value();
    second.id = parse_uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f2").value();
    // The copied path would make both clones share one profile.
    second.profileDirectoryPath = first.profileDirectoryPath + "-second";

    EXPECT_EQ(launch(first).variable("TMPDIR"), short_temp(first, 8).string());
    const Report running = launch(second);
    EXPECT_EQ(running.variable("TMPDIR"), short_temp(second, 9).string());
    ASSERT_TRUE(stop_clone(first, {}));
    // The stop alone keeps the folder of a clone that is not ephemeral, so the shorter name comes
    // free only by this call.
    ASSERT_TRUE(remove_short_temp_folder(first));  // as its delete does
    ASSERT_FALSE(fs::exists(short_temp(first, 8)));

    // Picking the first free name afresh would give length 8 now. The folder the clone already has
    // must be looked for before a new name is chosen.
    EXPECT_EQ(launch(second).variable("TMPDIR"), short_temp(second, 9).string());
    EXPECT_NE(read_file(report_path_).find("\nhanded over\n"), std::string::npos) << "found its first instance";
    EXPECT_FALSE(fs::exists(short_temp(second, 8)));
    EXPECT_TRUE(stop_clone(second, {}));
    EXPECT_FALSE(is_alive(running.pid));
}

// However /tmp/mv-<uid> came to be what it is, a name another user could
// take first never decides where a clone's temporary files go: a private
// folder made afresh under an unpredictable name takes its place, the same
// one for every later launch, wipe and clean-up.
TEST_F(CloneProcessTest, AShortFoldersFolderTakenByAnotherUserOrALinkIsReplacedByAFreshPrivateOne) {
    const fs::path elsewhere = home_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // Giving a folder to another user takes root, so those two cases are added for root alone.
    const bool root = ::geteuid() == 0;
    struct SquatCase {
        const char* what;
        std::function<void(const fs::path&)> squat;
    };
    // Returns a function for the table, with the mode copied into it because it runs after this
    // call is over. The owner is changed last, when the mode is already set. A failed ASSERT in it
    // ends that function, not the test.
    const auto foreign_folder = [](fs::perms mode) {
        return [mode](const fs::path& parent) {
            fs::create_directory(parent);
            fs::permissions(parent, mode);
            ASSERT_EQ(::chown(parent.c_str(), 65534, 65534), 0);
        };
    };
    std::vector<SquatCase> cases{
        {"a link to a folder of ours",
         [&](const fs::path& parent) { fs::create_directory_symlink(elsewhere, parent); }},
        {"a file", [](const fs::path& parent) { write_file(parent, "a file"); }},
    };
    if (root) {
        cases.push_back({"another user's folder open to all", foreign_folder(fs::perms::all)});
        cases.push_back({"another user's private folder", foreign_folder(fs::perms::owner_all)});
    }
    // Gathers the fresh folder of every case; an insert that finds the name already there means
    // that it was used twice.
    std::set<fs::path> fresh_folders;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const SquatCase& row = cases[index];
        SCOPED_TRACE(row.what);
        // Records of its own for each case, so nothing is remembered from the last.
        const fs::path runtime = home_.root() / ("runtime-" + std::to_string(index));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        home_.environment().set("XDG_RUNTIME_DIR", runtime.string());
        // Removes what the previous case planted before the next one is put in its place. A link
        // is removed itself, not the folder behind it.
        fs::remove_all(short_temp_parent());
        row.squat(short_temp_parent());

        CloneInstance ephemeral = clone();
        ephemeral.isolateHomeAndKeyring = true;
        ephemeral.eraseDataOnExit = true;
        CloneInstance kept = clone();
        kept.isolateHomeAndKeyring = true;
        const std::optional<std::string> handed = launch(ephemeral).variable("TMPDIR");
        ASSERT_TRUE(handed);
        const fs::path folder(*handed);
        const fs::path fresh = folder.parent_path();
        // The replacement concerns the parent folder; the clone's own name in it is formed as
        // usual.
        EXPECT_EQ(folder.filename(), short_temp(ephemeral, 8).filename());
        EXPECT_EQ(fresh.parent_path(), home_.short_temp_base()) << "as short as the fixed name";
        EXPECT_TRUE(fresh.filename().string().starts_with("mv-" + std::to_string(::getuid()) + "-")) << fresh;
        EXPECT_TRUE(fresh_folders.insert(fresh).second) << "made afresh, never a name used before";
        expect_private_folder(fresh);
        expect_private_folder(folder);

        // A second clone must end up beside the first: the choice of the fresh folder is
        // remembered for the user, not for one clone.
        EXPECT_EQ(launch(kept).variable("TMPDIR"), (fresh / short_temp(kept, 8).filename()).string())
            << "remembered for every later launch";
        EXPECT_EQ(launch(ephemeral).variable("TMPDIR"), *handed) << "its one folder while it runs";
        EXPECT_TRUE(fs::is_empty(elsewhere));
        // Asks about the name itself, so the rows with a link and with a file are left out. What
        // the link leads to is checked just above.
        if (fs::is_directory(fs::symlink_status(short_temp_parent()))) {
            EXPECT_TRUE(fs::is_empty(short_temp_parent())) << "nothing made in the other user's folder";
        }

        EXPECT_TRUE(stop_clone(ephemeral, {}));
        EXPECT_FALSE(fs::exists(folder)) << "the ephemeral wipe finds it";
        // The claim on a folder is a file beside it with .owner added to its name, and has to go
        // along with it.
        EXPECT_FALSE(fs::exists(folder.string() + ".owner"));
        EXPECT_TRUE(stop_clone(kept, {}));
        // This clone keeps its data, so its folder outlives the stop until it is removed by name.
        EXPECT_TRUE(fs::is_directory(fresh / short_temp(kept, 8).filename()));
        EXPECT_TRUE(remove_short_temp_folder(kept));
        EXPECT_TRUE(fs::is_empty(fresh)) << "the clean-up finds it too";
    }
}

// A multi-threaded program shows the ended state while its last threads
// still exit, and cannot be collected until they are gone.
TEST_F(CloneProcessTest, AMultiThreadedProgramLeavesNoZombieAfterAStopOrAStatusRead) {
    // Whether threads are still exiting when the stop looks is a matter of timing, hence several
    // rounds.
    for (int round = 0; round < 4; ++round) {
        const CloneInstance busy = clone("threads");
        const Report report = launch(busy);
        ASSERT_TRUE(stop_clone(busy, {}));
        // Checked at once and without polling: collecting the process is part of the stop, not
        // something that may follow later.
        EXPECT_FALSE(platform::process_snapshot(report.pid)) << "round " << round << ": stopped and collected";
    }
    const CloneInstance ended = clone("threads");
    const Report report = launch(ended);
    ::kill(static_cast<pid_t>(report.pid), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !read_runtime_status(ended).isRunning; }));
    EXPECT_FALSE(platform::process_snapshot(report.pid)) << "the status read collected it";
}

// Ending a session's process group is for the session's leader only.
TEST_F(CloneProcessTest, ARecordNamingAProcessInsideAnotherSessionEndsThatProcessAlone) {
    const CloneInstance owner = clone("children");
    const Report report = launch(owner);
    ASSERT_EQ(report.children.size(), 3u);
    // A child has the same session as the program but does not lead it, so its pid is not the
    // session's id.
    const std::uint32_t member = report.children[0];  // in the owner's session and group
    const auto process = platform::process_snapshot(member);
    ASSERT_TRUE(process);
    ASSERT_EQ(process->session, report.pid);

    const CloneInstance other = clone();
    // Carries the member's true start time, so the record is accepted as naming this process. What
    // is tested is how far the stop reaches, not whether it recognises the process.
    write_record(other, PidRecord{member,
                                  Timestamp{process->started.seconds, process->started.nanoseconds},
                                  other.profileDirectoryPath,
                                  FAKE_APP_PATH,
                                  {}});
    EXPECT_TRUE(stop_clone(other, {}));
    EXPECT_FALSE(is_alive(member));
    // A signal wrongly sent to the session's group may land only after the
    // stop is over, so the leader is watched for a while.
    for (const auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until;) {
        ASSERT_TRUE(is_alive(report.pid)) << "the session's leader is not the record's";
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(read_runtime_status(owner).isRunning);
}

// The start time is the identity: within 2 s (the boot time may move by a
// second) the record is the process, beyond it the id belongs to another.
TEST_F(CloneProcessTest, ARecordIsItsProcessOnlyWithinTwoSecondsOfItsStartTime) {
    const platform::ProcessSnapshot stranger = start_stranger();
    ASSERT_NE(stranger.pid, 0u);
    const CloneInstance work = clone();
    // One count of nanoseconds makes the offsets plain additions. It is split again for the
    // record: 100.5 s less 1.9 s is 98.6 s, stored as 98 seconds and 600000000 nanoseconds.
    const std::int64_t kernel = stranger.started.seconds * 1'000'000'000 + stranger.started.nanoseconds;
    auto record_off_by = [&](std::int64_t nanoseconds) {
        const std::int64_t at = kernel + nanoseconds;
        write_record(work, PidRecord{stranger.pid,
                                     Timestamp{at / 1'000'000'000, static_cast<std::uint32_t>(at % 1'000'000'000)},
                                     work.profileDirectoryPath,
                                     FAKE_APP_PATH,
                                     {}});
    };
    struct WindowCase {
        std::int64_t offset_milliseconds;
        bool same_process;
    };
    // The offsets lie on both sides of the 2 s limit and in both directions, with at least 100 ms
    // to spare.
    for (const WindowCase row : {WindowCase{0, true}, WindowCase{1900, true}, WindowCase{-1900, true},
                                 WindowCase{2500, false}, WindowCase{-2500, false}, WindowCase{-10000, false}}) {
        SCOPED_TRACE(row.offset_milliseconds);
        record_off_by(row.offset_milliseconds * 1'000'000);
        EXPECT_EQ(read_runtime_status(work).isRunning, row.same_process);
        // The rows that match merely read the status, because a stop would end the process that
        // the later rows still need. Each row writes its record anew, so a removal here does not
        // disturb the next.
        if (!row.same_process) {
            EXPECT_FALSE(stop_clone(work, {}));
            EXPECT_TRUE(is_alive(stranger.pid));
            EXPECT_FALSE(fs::exists(pid_record_path(work))) << "a stale record goes";
        }
    }
    // Last of all, a stop with a record that is 1.9 s off: it must end the process and not just
    // report it as running.
    record_off_by(-1'900'000'000);
    EXPECT_TRUE(stop_clone(work, {}));
    EXPECT_FALSE(platform::process_snapshot(stranger.pid)) << "ended and collected";
    EXPECT_FALSE(fs::exists(pid_record_path(work)));
}

TEST_F(CloneProcessTest, AWrapperScriptRunningTheRealProgramIsTrackedAndStoppedWithIt) {
    const fs::path script = home_.root() / "bin/wrapper";
    // The script runs the program without exec, so the shell stays as its parent. "$@" in quotes
    // passes every argument on unchanged, spaces included.
    write_file(script, std::string("#!/bin/sh\n\"") + FAKE_APP_PATH + "\" \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    CloneInstance wrapped = clone();
    wrapped.sourceAppPath = script.string();

    const Report real = launch(wrapped);
    const RuntimeStatus status = read_runtime_status(wrapped);
    ASSERT_TRUE(status.isRunning);
    EXPECT_NE(*status.pid, real.pid) << "the script is the recorded process, the program its child";
    EXPECT_TRUE(stop_clone(wrapped, {}));
    EXPECT_FALSE(is_alive(*status.pid));
    EXPECT_FALSE(is_alive(real.pid));
}

TEST_F(CloneProcessTest, ProgramsAreFoundThroughPathOrAgainstOurWorkingFolder) {
    const fs::path helper(FAKE_APP_PATH);
    home_.environment().set("PATH", helper.parent_path().string() + ":/usr/bin:/bin");
    CloneInstance bare = clone();
    bare.sourceAppPath = helper.filename().string();
    // The program is found through PATH, but its first argument stays the bare name that the clone
    // gives.
    EXPECT_EQ(launch(bare).arguments.front(), helper.filename().string());
    EXPECT_TRUE(stop_clone(bare, {}));

    // The child starts in its Home folder; a relative program still means
    // the one next to us.
    CloneInstance relative = clone();
    // Made relative to the folder the test runs in. Looked up from the child's Home folder
    // instead, the same path would lead elsewhere.
    relative.sourceAppPath = fs::relative(helper, fs::current_path()).string();
    ASSERT_FALSE(fs::path(relative.sourceAppPath).is_absolute());
    EXPECT_EQ(launch(relative).arguments.front(), relative.sourceAppPath);
    EXPECT_TRUE(stop_clone(relative, {}));
}

TEST_F(CloneProcessTest, LaunchFailuresAreReportedAndStartNothing) {
    CloneInstance missing = clone();
    missing.sourceAppPath = (home_.root() / "no/such/program").string();
    Result<RuntimeStatus> result = launch_clone(missing, {});
    ASSERT_FALSE(result);
    // A path that leads nowhere gets an error of its own, whereas the bare name below fails at the
    // start itself and carries the system's error.
    EXPECT_EQ(core_error_message(result.error()), "Source application not found at: " + missing.sourceAppPath);

    CloneInstance unknown = clone();
    unknown.sourceAppPath = "mirrovane-no-such-program";
    result = launch_clone(unknown, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(core_error_message(result.error()),
              "Operation failed: Failed to launch 'Work' (mirrovane-no-such-program): No such file or directory "
              "(os error 2)");

    CloneInstance nul_argument = clone();
    // The length must be given, or the string would end at the zero byte: 6 characters, the zero
    // and 10 more make 17. Passed on as a C string, the argument would silently become "--flag".
    nul_argument.customArguments = {std::string("--flag\0--injected", 17)};
    CloneInstance nul_value = clone();
    nul_value.environmentVariables.push_back({"SAFE", std::string("a\0b", 3)});
    CloneInstance equals_name = clone();
    // Joined to its value this would read LD_PRELOAD=/x.so ORDINARY=1, which sets LD_PRELOAD,
    // since a name ends at the first equals sign.
    equals_name.environmentVariables.push_back({"LD_PRELOAD=/x.so ORDINARY", "1"});
    for (const CloneInstance& refused : {nul_argument, nul_value, equals_name}) {
        result = launch_clone(refused, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, CoreErrorKind::OperationFailed);
        EXPECT_TRUE(result.error().text.starts_with("Failed to launch 'Work' (" + refused.sourceAppPath + "): "))
            << result.error().text;
    }
    // Gives a program that was started after all the time to write its report, so that the check
    // below can notice it.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(report_path_)) << "nothing was started";
}

// Without XDG_RUNTIME_DIR (ssh, su, cron) the records live in the user's own
// cache folder, so a folder another user made first in the shared temporary
// folder cannot leave a clone untracked.
TEST_F(CloneProcessTest, WithoutARuntimeFolderACloneIsTrackedFromTheUsersOwnCache) {
    home_.environment().set("XDG_RUNTIME_DIR", std::nullopt);
    // A folder in the shared temporary folder whose name can be foretold. It is open to everyone
    // and, where the test runs as root, belongs to another user too.
    const fs::path squatted = home_.tmp_dir() / ("mirrovane-runtime-" + std::to_string(::getuid()));
    fs::create_directories(squatted);
    fs::permissions(squatted, fs::perms::all);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
    }
    CloneInstance ephemeral = clone();
    ephemeral.eraseDataOnExit = true;

    const Report report = launch(ephemeral);
    EXPECT_TRUE(read_runtime_status(ephemeral).isRunning);
    expect_private_folder(home_.cache_home() / "mirrovane-runtime");
    // Still empty, so the record went to the cache folder and no part of it was put here.
    EXPECT_TRUE(fs::is_empty(squatted));
    EXPECT_TRUE(stop_clone(ephemeral, {}));
    EXPECT_FALSE(is_alive(report.pid));
    EXPECT_FALSE(fs::exists(ephemeral.profileDirectoryPath)) << "wiped at its stop";
}

// An ephemeral clone's wipe keeps what a delete keeps, the folders only the
// store knows included (here another clone's, reached through a linked
// parent); a refused wipe fails the launch and the stop leaves it too. The
// store is read only when a wipe is due.
TEST_F(CloneProcessTest, AnEphemeralWipeThatWouldTakeAKeptFolderStartsNothing) {
    const fs::path other = home_.root() / "profiles" / "Other";
    write_file(other / "UserData/file", "other's");
    fs::create_directories(home_.root() / "links");
    // links/profiles/Other is thus a second spelling of the other clone's folder. Comparing paths
    // as text would miss that they are the same.
    fs::create_directory_symlink(home_.root() / "profiles", home_.root() / "links/profiles");
    write_file(home_.config_home() / "app.conf", "config");
    int asked = 0;
    const KeptFolderSource kept = [&]() -> Result<std::vector<KeptFolder>> {
        // Counts the reads, so that the test can tell a source that was not asked from one whose
        // answer was not used.
        ++asked;
        return std::vector<KeptFolder>{{other, "the profile folder of clone 'Other'"}};
    };

    const CloneInstance plain = clone();
    // Calls launch_clone directly, because the launch() helper passes no source of kept folders.
    ASSERT_TRUE(launch_clone(plain, kept));
    EXPECT_TRUE(stop_clone(plain, kept));
    EXPECT_EQ(asked, 0) << "a clone that is never wiped never reads the store's folders";

    struct Case {
        fs::path folder;
        std::string held;
    };
    // One folder is refused without the store's help, the other since the source names it. The
    // message gives the profile path as the clone spells it, but the kept folder by its own path.
    const std::vector<Case> cases{
        {home_.config_home(), "$XDG_CONFIG_HOME (" + home_.config_home().string() + ")"},
        {home_.root() / "links/profiles/Other", "the profile folder of clone 'Other' (" + other.string() + ")"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.folder.string());
        CloneInstance ephemeral = clone();
        ephemeral.eraseDataOnExit = true;
        ephemeral.profileDirectoryPath = row.folder.string();
        fs::remove(report_path_);
        const Result<RuntimeStatus> launched = launch_clone(ephemeral, kept);
        ASSERT_FALSE(launched);
        EXPECT_EQ(core_error_message(launched.error()), "Operation failed: Profile folder '" + row.folder.string() +
                                                            "' was not removed: it is or holds " + row.held);
        // The stop finds no process, returns false and must not wipe either; the files read at the
        // end prove it.
        EXPECT_FALSE(stop_clone(ephemeral, kept));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(report_path_)) << "nothing was started";
    EXPECT_EQ(read_file(other / "UserData/file"), "other's");
    EXPECT_EQ(read_file(home_.config_home() / "app.conf"), "config");
}

// A wipe that fails leaves the clone unstarted instead of running on what
// is left of the last run. A mount inside the profile is a failure even
// root meets; it needs a private mount namespace, made in a child process.
TEST_F(CloneProcessTest, AnEphemeralCloneWhoseWipeFailsDoesNotStart) {
    CloneInstance ephemeral = clone();
    ephemeral.eraseDataOnExit = true;
    const fs::path profile(ephemeral.profileDirectoryPath);
    write_file(home_.root() / "mounted/file", "m");
    write_file(profile / "UserData/Default/Session", "last run");
    fs::create_directories(profile / "UserData/mount");
    const fs::path message = home_.root() / "message.txt";

    // The child gets a copy of the fixture and can change its mounts without touching the test
    // process. Its exit status is the answer: 77 for no mount possible, 1 for a launch that should
    // have failed, 0 for the expected failure.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: first a mount namespace of its own, then all mounts made private so
        // that nothing spreads back, and last the bind mount inside the profile.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((home_.root() / "mounted").c_str(), (profile / "UserData/mount").c_str(), nullptr, MS_BIND,
                  nullptr) != 0)
            _exit(77);
        const Result<RuntimeStatus> launched = launch_clone(ephemeral, {});
        if (launched) _exit(1);
        write_file(message, core_error_message(launched.error()));
        // _exit runs no destructors, so the child does not take down the temporary home that the
        // parent still uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the clone started after a failed wipe";
    // A mount point cannot be removed, so UserData stays non-empty and its own removal is what
    // fails.
    EXPECT_EQ(read_file(message), "IO error: '" + (profile / "UserData").string() +
                                      "' could not be removed: Directory not empty (os error 39)");
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(report_path_)) << "nothing was started";
    // The wipe must not empty the mounted folder on its way to failing.
    EXPECT_EQ(read_file(home_.root() / "mounted/file"), "m");
}

// A record planted behind a runtime folder that is a link is never read: the
// clone reads as stopped and its stop signals nothing. (The launch, delete
// and reset refused there have tests of their own.)
TEST_F(CloneProcessTest, ARecordBehindARuntimeFolderThatIsALinkIsNeverRead) {
    const fs::path folder = home_.runtime_dir() / "mirrovane-runtime";
    const fs::path elsewhere = home_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, folder);

    const CloneInstance linked = clone();
    // A launch needs a place for its record, so it fails instead of running a program that nothing
    // could track.
    EXPECT_FALSE(launch_clone(linked, {})) << "launched with nowhere to record it";
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written through the link";
    const platform::ProcessSnapshot stranger = start_stranger();
    write_file(elsewhere / (uuid_to_string(linked.id) + ".json"),
               pid_record_to_json(PidRecord{stranger.pid, {}, linked.profileDirectoryPath, FAKE_APP_PATH, {}}));
    EXPECT_FALSE(read_runtime_status(linked).isRunning);
    EXPECT_FALSE(stop_clone(linked, {}));
    // The process named in the planted record goes on running, which shows that the stop did not
    // act on it.
    EXPECT_TRUE(is_alive(stranger.pid));
}

// Ids that would reach whole groups or ourselves are refused. Checked in a
// child with a session of its own, so that a missing guard ends the child
// only, never the test run.
TEST(ProcessSignalTest, IdsOfGroupsInitAndOurselvesAreNeverSignalled) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new session also means a new process group, so a signal sent to the caller's group
        // would hit this child alone.
        setsid();
        const auto self = static_cast<std::uint32_t>(getpid());
        // Stays true only if each of the twelve calls, three ids with two signals for a process
        // and for a group, is refused. To kill(), 0 means the caller's own group and -1 every
        // process that it may signal, which is what group 1 would turn into.
        bool refused = true;
        for (const platform::StopSignal signal : {platform::StopSignal::Ask, platform::StopSignal::Force})
            for (const std::uint32_t id : {0u, 1u, self})
                refused =
                    refused && !platform::signal_process(id, signal) && !platform::signal_process_group(id, signal);
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A signal that got through would end the child before its _exit, and it would then not count
    // as having exited.
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by its own signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace mirrovane::launcher
