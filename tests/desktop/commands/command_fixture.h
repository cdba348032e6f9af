#pragma once
// Calling the commands as the page does, against a temporary home: answers
// parsed back, clones made from requests whose program is the fake_app
// helper, the helper's reports read, and every helper it started ended.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json/reader.h"
#include "core/json/value.h"
#include "core/json/writer.h"
#include "desktop/commands/dispatch.h"
#include "tests/helpers/processes.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::commands::testing {

namespace fs = std::filesystem;
using mirrovane::testing::TempHome;

// `text` as a JSON string literal.
std::string json_text(std::string_view text);

// Every entry below `root` (files with their bytes, links with their
// targets, folders), keyed by relative path: equal snapshots mean an
// untouched tree.
std::map<std::string, std::string> snapshot_tree(const fs::path& root);

// The pid in a fake_app report, or nothing before the report is there.
std::optional<std::uint32_t> reported_pid(const fs::path& report);

using mirrovane::testing::eventually;
using mirrovane::testing::is_alive;

class CommandTest : public ::testing::Test {
protected:
    CommandTest();
    ~CommandTest() override;

    // The answer of a recognised command (a failure is recorded when the name
    // is not recognised).
    CommandAnswer call(std::string_view name, std::string_view arguments = "{}");
    // The parsed value of a successful answer; records a failure otherwise.
    json::Value ok(std::string_view name, std::string_view arguments = "{}");
    // The compact text of a successful answer, exactly as the page gets it
    // (key order included); records a failure otherwise.
    std::string answer(std::string_view name, std::string_view arguments = "{}");
    // The text of a failed answer; records a failure otherwise.
    std::string fails(std::string_view name, std::string_view arguments = "{}");

    // Where the fake_app helper of the clone `name` reports.
    fs::path report_of(const std::string& name) const { return home_.root() / "reports" / (name + ".txt"); }

    // A creation request (JSON) for a clone that starts fake_app; `more`
    // adds members (",\"key\":value...").
    std::string app_spec(const std::string& name, const std::string& more = "") const;
    // Creates one clone through create_clone_cmd and returns its view.
    json::Value create_app(const std::string& name, const std::string& more = "");

    // Stores a clone record that starts fake_app straight into clones.json
    // (appended), without icons or shortcuts; returns its id text.
    std::string store_app(const std::string& name, const std::string& program = FAKE_APP_PATH,
                          bool erase_data_on_exit = false);

    fs::path data_root() const { return home_.data_root(); }
    json::Value stored_clones() const;

    TempHome home_;
};

// Members of a parsed value, for short test lines.
const json::Value& at(const json::Value& value, std::string_view key);
std::string text_at(const json::Value& value, std::string_view key);
std::uint64_t number_at(const json::Value& value, std::string_view key);

}  // namespace mirrovane::commands::testing
