// The doctor's findings over a real temporary tree: one row per finding and
// per non-finding, in check order, with the exact severity and message.

#include "core/storage/doctor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;

// Runs run_doctor_checks over clones whose files live in a temporary tree and compares the
// findings with exact severities and texts. The fixture lays out the tree for each test, and
// healthy() returns a clone without findings, so a table row changes only what it is about and a
// finding can be traced to that change. The table compares findings reduced to severity and
// message, while the second test compares whole issues to cover the clone's ID and name. Both
// comparisons depend on order, so the sequence of findings is part of what is tested.
const std::string bad_address = "Web App URL is missing or invalid.";
// One text serves the PNG and the ICO, which is why a clone lacking both gets a single warning.
const std::string missing_icon = "Badged icon asset missing \u2014 run Rebuild to regenerate.";
// Also expected when the path exists but leads to a file, or is a link whose target is gone.
const std::string missing_profile = "Profile directory not initialized yet.";
const std::string bad_proxy = "Proxy is enabled but host or port is invalid.";

// Leaves out the clone's ID and name: healthy() draws a random ID for each clone, so a table row
// could not state it in advance.
struct Expected {
    std::string severity;
    std::string message;
    friend bool operator==(const Expected&, const Expected&) = default;
};

// googletest finds this by argument lookup and uses it to print a mismatch as readable text
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Expected& issue) {
    return out << issue.severity << ": " << issue.message;
}

class DoctorTest : public ::testing::Test {
protected:
    // tree_ is built from home_, so home_ has to stay declared before it; members are initialised
    // in declaration order, whatever the initialiser list says.
    DoctorTest() : tree_(home_.root() / "tree") {
        testing::write_file(tree_ / "bin" / "tool", "#!/bin/sh\n");
        // This entry names no clone at all, and healthy clones point to it without a finding. Only
        // an entry that names a different clone is reported.
        testing::write_file(tree_ / "Work.desktop", "[Desktop Entry]\n");
        // The ID is drawn here and kept nowhere else, so the entry belongs to none of the clones
        // under test.
        testing::write_file(tree_ / "Shared.desktop",
                            "[Desktop Entry]\nExec=/bin/mirrovane --launch-clone " + uuid_to_string(uuid_v4()) + "\n");
        testing::write_file(tree_ / "Icons" / "w.png", "png");
        testing::write_file(tree_ / "Icons" / "w.ico", "ico");
        fs::create_directories(tree_ / "profiles" / "Work");
    }

    // A clone for which every check passes.
    CloneInstance healthy() const {
        CloneInstance clone;
        // Each call gives a new ID, but the paths are the same, so several healthy clones can
        // share the tree's files.
        clone.id = uuid_v4();
        clone.name = "Work";
        clone.kind = CloneKind::AppInstance;
        clone.sourceAppPath = (tree_ / "bin" / "tool").string();
        clone.shortcutPath = (tree_ / "Work.desktop").string();
        clone.iconPngPath = (tree_ / "Icons" / "w.png").string();
        clone.iconIcoPath = (tree_ / "Icons" / "w.ico").string();
        clone.profileDirectoryPath = (tree_ / "profiles" / "Work").string();
        return clone;
    }

    std::string at(const std::string& relative) const { return (tree_ / relative).string(); }

    testing::TempHome home_;
    fs::path tree_;
};

// Keeps the order of the issues, since the expected lists are compared element by element.
std::vector<Expected> findings(const std::vector<DoctorIssue>& issues) {
    std::vector<Expected> out;
    for (const DoctorIssue& issue : issues) out.push_back({issue.severity, issue.message});
    return out;
}

struct DoctorCase {
    const char* what;
    // Receives the healthy clone to modify and may also write files, as the row with the clone's
    // own entry does. An empty expected list means that the change must cause no finding.
    std::function<void(CloneInstance&)> change;
    std::vector<Expected> expected;
};

TEST_F(DoctorTest, EachCheckFindsWhatIsMissingAndNothingElse) {
    fs::create_directories(tree_ / "elsewhere" / "real");
    fs::create_symlink(tree_ / "elsewhere" / "real", tree_ / "profiles" / "linked");
    // A link can be created without its target. Nothing makes "gone", so this one stays dangling,
    // while "linked" leads to a real folder and must pass.
    fs::create_symlink(tree_ / "elsewhere" / "gone", tree_ / "profiles" / "dangling");
    testing::write_file(tree_ / "profiles" / "afile", "not a folder");

    // The rows share the tree but not the clone. The NUL row appends its byte through a counted
    // string, because a plain literal would end at that byte and leave the valid profile path.
    const std::vector<DoctorCase> cases{
        {"a healthy app clone", [](CloneInstance&) {}, {}},
        {"web clone without an address",
         [](CloneInstance& c) {
             c.kind = CloneKind::WebApp;
             c.webUrl.reset();
         },
         {{"error", bad_address}}},
        {"web clone with an unusable address",
         [](CloneInstance& c) {
             c.kind = CloneKind::WebApp;
             // Well formed, but its scheme is not accepted, so it gets the same error as a missing
             // address.
             c.webUrl = "ftp://files.example";
         },
         {{"error", bad_address}}},
        {"web clone with a bare dotted host (creation would complete it)",
         [](CloneInstance& c) {
             c.kind = CloneKind::WebApp;
             c.webUrl = "mail.example.com";
         },
         {}},
        {"web clone: its program path is not looked at",
         [](CloneInstance& c) {
             c.kind = CloneKind::WebApp;
             // A valid address leaves the missing program as the only possible cause of a finding;
             // for an app clone the same absolute path would be an error.
             c.webUrl = "https://a.example";
             c.sourceAppPath = "/nowhere/x";
         },
         {}},
        {"app clone with a relative name found nowhere",
         [](CloneInstance& c) { c.sourceAppPath = "no-such-program-anywhere"; },
         {}},
        {"app clone whose absolute program is missing",
         [this](CloneInstance& c) { c.sourceAppPath = at("bin/missing"); },
         {{"error", "Source executable missing: " + at("bin/missing")}}},
        {"app clone whose program path is a folder", [this](CloneInstance& c) { c.sourceAppPath = at("bin"); }, {}},
        {"app clone: its web address is not looked at", [](CloneInstance& c) { c.webUrl = "not a url"; }, {}},
        {"empty shortcut path is never a finding", [](CloneInstance& c) { c.shortcutPath.clear(); }, {}},
        {"missing shortcut",
         [this](CloneInstance& c) { c.shortcutPath = at("Gone.desktop"); },
         {{"warning", "Launcher shortcut missing: " + at("Gone.desktop")}}},
        {"another clone's entry at the shortcut path",
         [this](CloneInstance& c) { c.shortcutPath = at("Shared.desktop"); },
         {{"warning", "Launcher shortcut missing: " + at("Shared.desktop")}}},
        {"its own entry at the shortcut path",
         [this](CloneInstance& c) {
             // The path is set first because the write below uses it. The entry carries this
             // clone's own ID, the one difference that matters from Shared.desktop, so it passes.
             c.shortcutPath = at("Own.desktop");
             testing::write_file(c.shortcutPath,
                                 "[Desktop Entry]\nExec=/bin/mirrovane --launch-clone " + uuid_to_string(c.id) + "\n");
         },
         {}},
        {"missing PNG", [this](CloneInstance& c) { c.iconPngPath = at("Icons/x.png"); }, {{"warning", missing_icon}}},
        {"missing ICO", [this](CloneInstance& c) { c.iconIcoPath = at("Icons/x.ico"); }, {{"warning", missing_icon}}},
        {"both icons missing give one warning",
         [this](CloneInstance& c) {
             c.iconPngPath = at("Icons/x.png");
             c.iconIcoPath = at("Icons/x.ico");
         },
         {{"warning", missing_icon}}},
        {"empty icon paths",
         [](CloneInstance& c) {
             c.iconPngPath.clear();
             c.iconIcoPath.clear();
         },
         {{"warning", missing_icon}}},
        {"missing profile folder",
         [this](CloneInstance& c) { c.profileDirectoryPath = at("profiles/none"); },
         {{"warning", missing_profile}}},
        {"profile path is a file",
         [this](CloneInstance& c) { c.profileDirectoryPath = at("profiles/afile"); },
         {{"warning", missing_profile}}},
        {"profile path is a dangling link",
         [this](CloneInstance& c) { c.profileDirectoryPath = at("profiles/dangling"); },
         {{"warning", missing_profile}}},
        {"profile folder reached through a link",
         [this](CloneInstance& c) { c.profileDirectoryPath = at("profiles/linked"); },
         {}},
        {"profile path with a NUL byte",
         [this](CloneInstance& c) { c.profileDirectoryPath = at("profiles/Work") + std::string(1, '\0'); },
         {{"warning", missing_profile}}},
        {"enabled proxy with a blank host",
         [](CloneInstance& c) {
             c.proxy.isEnabled = true;
             // Blanks alone do not count as a host. The port is valid here, so the warning comes
             // from the host.
             c.proxy.host = " \t ";
             c.proxy.port = 8080;
         },
         {{"warning", bad_proxy}}},
        {"enabled proxy with port 0",
         [](CloneInstance& c) {
             c.proxy.isEnabled = true;
             c.proxy.host = "proxy.example";
             // The reverse of the row before: the host is usable, so the zero port causes the
             // warning.
             c.proxy.port = 0;
         },
         {{"warning", bad_proxy}}},
        {"enabled proxy with host and port",
         [](CloneInstance& c) {
             c.proxy.isEnabled = true;
             // The port is left at its default, so this row also requires that default to count as
             // valid.
             c.proxy.host = "p.example";
         },
         {}},
        {"disabled proxy with an empty host",
         [](CloneInstance& c) {
             c.proxy.isEnabled = false;
             // The same empty host would give a warning if the proxy were enabled.
             c.proxy.host.clear();
         },
         {}},
        {"everything wrong: one error and four warnings, in check order",
         [this](CloneInstance& c) {
             c.kind = CloneKind::WebApp;
             // An empty address gives the same error as an unset one.
             c.webUrl = "";
             c.shortcutPath = at("Gone.desktop");
             // The ICO stays in place, so one missing icon is enough for the warning.
             c.iconPngPath = at("Icons/x.png");
             c.profileDirectoryPath = at("profiles/none");
             c.proxy.isEnabled = true;
             c.proxy.host = "";
         },
         {{"error", bad_address},
          {"warning", "Launcher shortcut missing: " + at("Gone.desktop")},
          {"warning", missing_icon},
          {"warning", missing_profile},
          {"warning", bad_proxy}}},
    };
    for (const DoctorCase& row : cases) {
        // A fresh clone for each row keeps one row's change from leaking into the next.
        CloneInstance clone = healthy();
        row.change(clone);
        EXPECT_EQ(findings(run_doctor_checks({clone})), row.expected) << row.what;
    }
}

TEST_F(DoctorTest, IssuesAreGroupedByCloneInListOrderAndNameTheirClone) {
    // An empty list of clones is valid input and gives no issues.
    EXPECT_TRUE(run_doctor_checks({}).empty());

    // Gets two faults so that the grouping shows: both of its warnings must come before the error
    // of the last clone, which means that issues are not sorted by severity across clones.
    CloneInstance first = healthy();
    first.name = "First";
    first.iconPngPath = at("Icons/x.png");
    first.proxy.isEnabled = true;
    first.proxy.port = 0;
    first.proxy.host = "p";
    // Stands between the two faulty clones and must add nothing, so three issues are expected in
    // total.
    CloneInstance fine = healthy();
    CloneInstance last = healthy();
    last.name = "Last";
    last.sourceAppPath = at("bin/missing");

    const std::vector<DoctorIssue> issues = run_doctor_checks({first, fine, last});
    // Ends the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0], (DoctorIssue{first.id, "First", "warning", missing_icon}));
    EXPECT_EQ(issues[1], (DoctorIssue{first.id, "First", "warning", bad_proxy}));
    EXPECT_EQ(issues[2], (DoctorIssue{last.id, "Last", "error", "Source executable missing: " + at("bin/missing")}));
}

}  // namespace
}  // namespace mirrovane
