// A second process for the store tests. Modes:
//   store_worker rounds <data root> <tag> <count> <shared clone id>
//       <count> rounds, each appending a clone named "<tag>-<round>" and then
//       recording a launch of the shared clone, both through the store's
//       locked change. After each call returns it prints "append <round>
//       <id>" or "launch <round>" and flushes, so whoever reads the lines
//       knows which changes completed.
//   store_worker hold <data root>
//       takes the store's lock, prints "locked" and keeps the lock until its
//       standard input closes (or it is killed).
// Any failure prints "error <message>" and exits with status 1.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "core/models/core_error.h"
#include "core/storage/clone_store.h"
#include "core/storage/launch_record.h"
#include "core/storage/store_change.h"

namespace {

using namespace mirrovane;

int fail(const CoreError& error) {
    std::printf("error %s\n", core_error_message(error).c_str());
    std::fflush(stdout);
    return 1;
}

void report(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

CloneInstance worker_clone(const std::string& name) {
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = name;
    clone.sourceAppName = "Store Worker";
    clone.sourceAppPath = "/usr/bin/true";
    clone.sourceAppId = "store-worker";
    clone.createdAt = now_utc();
    return clone;
}

int run_rounds(const std::filesystem::path& root, const std::string& tag, long count, std::string_view shared_text) {
    const auto shared = parse_uuid(shared_text);
    if (!shared) return fail(CoreError::operation_failed("bad shared id: " + shared.error()));
    for (long round = 0; round < count; ++round) {
        const CloneInstance clone = worker_clone(tag + "-" + std::to_string(round));
        if (auto appended = store_append_clone(root, clone); !appended) return fail(appended.error());
        report("append " + std::to_string(round) + " " + uuid_to_string(clone.id));
        if (auto recorded = record_clone_launch(root, *shared); !recorded) return fail(recorded.error());
        report("launch " + std::to_string(round));
    }
    return 0;
}

int hold_lock(const std::filesystem::path& root) {
    auto held = with_locked_store(root, [](const LockedStore&) -> Result<void> {
        report("locked");
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        return {};
    });
    return held ? 0 : fail(held.error());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "rounds" && argc == 6) return run_rounds(argv[2], argv[3], std::strtol(argv[4], nullptr, 10), argv[5]);
    if (mode == "hold" && argc == 3) return hold_lock(argv[2]);
    std::fprintf(stderr, "usage: store_worker rounds <root> <tag> <count> <shared id> | hold <root>\n");
    return 2;
}
