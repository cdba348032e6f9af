/*
 * Fills in clone records in memory for benchmarks to save and look up. The files and folders a
 * record names are not created here, so a caller that reads them must set its own paths first.
 */
#pragma once
// Clone records of a realistic size for the store benchmarks.

#include <string>

#include "core/models/clone_instance.h"

namespace mirrovane::bench {

// How many clones the store benchmarks keep stored.
inline constexpr int stored_clone_count = 100;

// The index goes into the name, so 57 gives "Clone 57", but the id and creation time are new on
// each call: keep the record to know its id.
inline CloneInstance bench_clone(int index) {
    const std::string number = std::to_string(index);
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = "Clone " + number;
    clone.sourceAppName = "Visual Studio Code";
    clone.sourceAppPath = "/usr/share/code/code";
    clone.sourceAppId = "vscode";
    clone.detectedEngine = DetectedEngine::VscodeFamily;
    clone.wmClassOrAumid = "mirrovane-clone-" + number;
    clone.profileDirectoryPath = "/home/bench/MirrovaneData/Clone " + number;
    clone.iconPngPath = "/home/bench/.local/share/Mirrovane/Icons/" + uuid_to_string(clone.id) + ".png";
    clone.iconIcoPath = "/home/bench/.local/share/Mirrovane/Icons/" + uuid_to_string(clone.id) + ".ico";
    clone.customArguments = {"--disable-gpu", "--new-window"};
    clone.environmentVariables = {{"LANG", "en_US.UTF-8"}};
    clone.notes = "benchmark clone";
    clone.createdAt = now_utc();
    return clone;
}

}  // namespace mirrovane::bench
