#include "tests/desktop/commands/command_fixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/platform/process.h"
#include "core/storage/clone_store.h"
#include "core/storage/store_change.h"
#include "desktop/commands/stop_all.h"

namespace mirrovane::commands::testing {

// The result includes the surrounding quotes, so it can be pasted into JSON text as a complete
// value.
std::string json_text(std::string_view text) {
    std::string out;
    json::append_escaped_string(out, text);
    return out;
}

// Paths are relative and the map is sorted, so two snapshots can be compared whatever order the
// disk lists its entries in. A missing root gives an empty map, because the error ends the loop
// before it starts.
std::map<std::string, std::string> snapshot_tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory follows them, and a link to a folder would
        // be recorded as a folder.
        if (it->is_symlink()) entries[relative] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) entries[relative] = "folder";
        else entries[relative] = "file " + mirrovane::testing::read_file(it->path());
    }
    return entries;
}

// A report starting with "pid 4321" gives 4321: four characters are skipped and stoul stops at the
// first one that is no digit. Other content gives nothing, which is what the waiting tests poll
// on.
std::optional<std::uint32_t> reported_pid(const fs::path& report) {
    const std::string content = mirrovane::testing::read_file(report);
    if (!content.starts_with("pid ")) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(content.substr(4)));
}

CommandTest::CommandTest() = default;

// This body runs before the members are destroyed, so the store and the reports are still there to
// be read.
CommandTest::~CommandTest() {
    // The program's own stop first, then anything a report names that still
    // runs (a test that failed half way).
    (void)stop_all_clones(data_root());
    std::error_code error;
    // A test that created no clone has no reports folder; the error code then ends the loop
    // instead of an exception leaving the destructor.
    for (auto it = fs::directory_iterator(home_.root() / "reports", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (auto pid = reported_pid(it->path()); pid && is_alive(*pid)) ::kill(static_cast<pid_t>(*pid), SIGKILL);
    }
}

CommandAnswer CommandTest::call(std::string_view name, std::string_view arguments) {
    std::vector<json::RepeatedKey> repeated;
    auto parsed = json::parse_value(arguments, repeated);
    if (!parsed) {
        ADD_FAILURE() << "test arguments are no JSON: " << arguments;
        return {};
    }
    auto answer = dispatch_command(name, *parsed, repeated);
    if (!answer) {
        ADD_FAILURE() << name << " is not recognised";
        return {};
    }
    return *answer;
}

// The check on compactness compares lengths, so keys may change places but added spaces are
// noticed.
json::Value CommandTest::ok(std::string_view name, std::string_view arguments) {
    const CommandAnswer answer = call(name, arguments);
    if (!answer.ok) {
        ADD_FAILURE() << name << " failed: " << answer.text;
        return {};
    }
    auto value = json::parse_value(answer.text);
    if (!value) {
        ADD_FAILURE() << name << " answered no JSON: " << answer.text;
        return {};
    }
    // Answers are compact: writing the value again gives the same text.
    EXPECT_EQ(json::to_compact(*value).size(), answer.text.size()) << answer.text;
    return *value;
}

// Gives the raw text, for tests that also fix the order of the keys.
std::string CommandTest::answer(std::string_view name, std::string_view arguments) {
    const CommandAnswer reply = call(name, arguments);
    if (!reply.ok) ADD_FAILURE() << name << " failed: " << reply.text;
    return reply.text;
}

// Returns the error message. After an unexpected success it returns the answer, so the caller's
// comparison shows it as well.
std::string CommandTest::fails(std::string_view name, std::string_view arguments) {
    const CommandAnswer answer = call(name, arguments);
    if (answer.ok) ADD_FAILURE() << name << " succeeded: " << answer.text;
    return answer.text;
}

std::string CommandTest::app_spec(const std::string& name, const std::string& more) const {
    const std::string base =
        R"({"kind":"appInstance","name":)" + json_text(name) + R"(,"sourceAppPath":)" + json_text(FAKE_APP_PATH) +
        R"(,"strategy":"nativeLaunch","isolateHomeAndKeyring":false,"addToDockOrTaskbar":false,)" +
        R"("createDesktopShortcut":false,"environmentVariables":[{"key":"FAKE_APP_REPORT","value":)" +
        json_text(report_of(name).string()) + "}]}";
    if (more.empty()) return base;
    // The extra members replace the base's of the same key: the commands
    // refuse a key given twice.
    json::Value spec = json::parse_value(base).value();
    const auto extra = json::parse_value("{" + more.substr(1) + "}");
    if (!extra) {
        ADD_FAILURE() << "test spec members are no JSON: " << more;
        return base;
    }
    for (const auto& [key, value] : extra->as_object()) spec.as_object().insert_or_assign(key, value);
    return json::to_compact(spec);
}

json::Value CommandTest::create_app(const std::string& name, const std::string& more) {
    // The folder must exist before a launch, since the program is given a path inside it.
    fs::create_directories(home_.root() / "reports");
    const json::Value views = ok("create_clone_cmd", R"({"spec":)" + app_spec(name, more) + "}");
    if (!views.is_array() || views.as_array().size() != 1) {
        ADD_FAILURE() << "no single view for " << name;
        return {};
    }
    return views.as_array()[0];
}

std::string CommandTest::store_app(const std::string& name, const std::string& program, bool erase_data_on_exit) {
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = name;
    clone.sourceAppName = "Fake App";
    clone.sourceAppPath = program;
    clone.sourceAppId = "fake-app";
    clone.detectedEngine = DetectedEngine::NativeDesktop;
    clone.strategy = LaunchStrategy::NativeLaunch;
    clone.isolateHomeAndKeyring = false;
    clone.eraseDataOnExit = erase_data_on_exit;
    clone.profileDirectoryPath = (home_.root() / "profiles" / name).string();
    clone.environmentVariables = {{"FAKE_APP_REPORT", report_of(name).string()}};
    clone.createdAt = now_utc();
    fs::create_directories(home_.root() / "reports");
    EXPECT_TRUE(store_append_clone(data_root(), clone).has_value());
    return uuid_to_string(clone.id);
}

// Reads the file itself and not a command's answer, so tests see what was really stored. Text that
// is no JSON gives a default value.
json::Value CommandTest::stored_clones() const {
    auto value = json::parse_value(mirrovane::testing::read_file(data_root() / "clones.json"));
    return value ? *value : json::Value();
}

const json::Value& at(const json::Value& value, std::string_view key) {
    static const json::Value missing;
    const json::Value* member = value.find(key);
    if (member == nullptr) ADD_FAILURE() << "no member " << key << " in " << json::to_compact(value);
    return member ? *member : missing;
}

// Another kind of value gives a marker such as <not a string: null>, so the caller's comparison
// fails and shows what was there.
std::string text_at(const json::Value& value, std::string_view key) {
    const json::Value& member = at(value, key);
    return member.is_string() ? member.as_string() : "<not a string: " + json::to_compact(member) + ">";
}

// Negative numbers and fractions are refused too. The 0 returned then comes with a recorded
// failure, so it cannot pass for a real zero.
std::uint64_t number_at(const json::Value& value, std::string_view key) {
    const json::Value& member = at(value, key);
    if (!member.is_number() || member.as_number().kind != json::Number::Kind::Unsigned) {
        ADD_FAILURE() << key << " is no whole number: " << json::to_compact(member);
        return 0;
    }
    return member.as_number().unsigned_value;
}

}  // namespace mirrovane::commands::testing
