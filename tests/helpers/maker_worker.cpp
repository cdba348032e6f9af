// A clone maker for the tests that kill one part-way. It starts with the
// environment it was given (HOME and the XDG variables name the data root),
// prints "ready", waits for a line on its standard input and then makes one
// clone:
//   maker_worker <short temp base> create
//   maker_worker <short temp base> duplicate <source id>   (with its data)
//   maker_worker <short temp base> import <archive>
// and prints "done <id>" (or "error <message>"). With "--hold built" after
// the mode it stops once everything but the rename into place and the
// record is done (the mark's second write), with "--hold renamed" once the
// profile is in place but the record not yet stored: it prints "holding" and
// goes on only when its standard input closes.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/core_error.h"
#include "core/models/names.h"
#include "core/platform/files.h"
#include "core/platform/platform_testing.h"
#include "core/platform/runtime_folder.h"
#include "core/storage/clone_archive.h"
#include "core/storage/clone_lifecycle.h"
#include "core/storage/create_clone.h"

namespace {

using namespace mirrovane;
namespace fs = std::filesystem;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void hold() {
    say("holding");
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
}

// Stops the making at the chosen step of its durable writes.
void hold_at(const std::string& point) {
    platform::testing::set_durable_step_observer(
        [point, marks = 0](platform::DurableStep step, const fs::path& path) mutable {
            if (step != platform::DurableStep::Rename) return;
            const std::string name = path.filename().string();
            if (point == "built" && name.starts_with("unfinished-") && name.ends_with(".tmp") && ++marks == 2) hold();
            if (point == "renamed" && name.starts_with(".mirrovane-unfinished-")) hold();
        });
}

CloneCreateSpec create_request() {
    CloneCreateSpec request;
    request.kind = CloneKind::AppInstance;
    request.name = "Made";
    request.sourceAppPath = "/usr/bin/true";
    request.createDesktopShortcut = true;
    return request;
}

Result<CloneInstance> make(const std::vector<std::string>& arguments) {
    const fs::path root = data_root();
    const std::string& mode = arguments[0];
    if (mode == "create") return create_clone(root, create_request());
    if (mode == "duplicate" && arguments.size() > 1) {
        auto id = parse_uuid(arguments[1]);
        if (!id) return unexpected(CoreError::operation_failed("bad id: " + id.error()));
        return duplicate_clone_record(root, *id, true);
    }
    if (mode == "import" && arguments.size() > 1) return import_clone_archive(fs::path(arguments[1]), root);
    return unexpected(CoreError::operation_failed("unknown mode " + mode));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: maker_worker <short temp base> create|duplicate ID|import ARCHIVE [--hold P]\n");
        return 2;
    }
    platform::testing::set_short_temp_base(argv[1]);
    std::vector<std::string> arguments(argv + 2, argv + argc);
    if (arguments.size() >= 2 && arguments[arguments.size() - 2] == "--hold") {
        hold_at(arguments.back());
        arguments.resize(arguments.size() - 2);
    }
    say("ready");
    std::string go;
    if (!std::getline(std::cin, go)) return 1;
    const auto made = make(arguments);
    if (!made) {
        say("error " + core_error_message(made.error()));
        return 1;
    }
    say("done " + uuid_to_string(made->id));
    return 0;
}
