#pragma once
// For the process tests whose clones the helper program fake_app plays: a
// clone of it, and the processes its record tracks. The including test is
// built with FAKE_APP_PATH, the helper's path.

#include <cstdint>
#include <set>
#include <string>

#include "core/launcher/pid_record.h"
#include "core/models/clone_instance.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::testing {

// A clone of fake_app with a fresh id and no data isolation; the caller
// gives it its profile folder and tells its program what to do through the
// environment (fake_app's variables).
inline CloneInstance fake_app_clone(const std::string& name) {
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = name;
    clone.sourceAppName = "Fake App";
    clone.sourceAppPath = FAKE_APP_PATH;
    clone.detectedEngine = DetectedEngine::NativeDesktop;
    clone.strategy = LaunchStrategy::NativeLaunch;
    clone.isolateHomeAndKeyring = false;
    return clone;
}

// Every pid the clone's record tracks; none without a readable record.
inline std::set<std::uint32_t> tracked_pids(const CloneInstance& clone) {
    const auto record = launcher::pid_record_from_json(read_file(launcher::pid_record_path(clone)));
    if (!record) return {};
    std::set<std::uint32_t> pids{record->pid};
    for (const launcher::TrackedProcess& earlier : record->earlierProcesses) pids.insert(earlier.pid);
    return pids;
}

}  // namespace mirrovane::testing
