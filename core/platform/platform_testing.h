#pragma once
// For tests only: the platform layer's process-wide seams, so that a test
// (or a test harness such as the page's end-to-end server) can point the
// layer at folders of its own, watch its writers' steps and stand in for what
// cannot be made to fail for real. The program itself never calls them. Each
// setting holds for the whole process until it is set again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/platform/files.h"
#include "core/platform/lazy_library.h"
#include "core/result.h"

namespace mirrovane::platform::testing {

// Every later durable step of this process (see DurableStep) is told to
// `observer` (an empty one stops the telling), so a test can check a writer's
// order or plant an entry between two steps. Called from whichever thread
// writes.
using DurableStepObserver = std::function<void(DurableStep, const std::filesystem::path&)>;
void set_durable_step_observer(DurableStepObserver observer);

// Where fixed install locations of other programs are probed (see probe_path);
// empty means the real root.
void set_probe_root(const std::filesystem::path& root);

// Replaces what executable_path() returns (an empty optional inside means
// "cannot be determined"; nothing restores the real path).
void set_executable_path_override(std::optional<std::optional<std::filesystem::path>> path);

// While set, every open_folder_in_file_manager call is handed to `opener`
// instead of starting a program. An empty function restores the real opener.
using FolderOpener = std::function<Expected<void, IoError>(const std::filesystem::path&)>;
void set_folder_opener_override(FolderOpener opener);

// Loads `library` from the file `name` from now on (nothing: the file found
// when the program was built). A library loaded already counts as not loaded
// again; what it handed out before stays valid.
void set_lazy_library_file_override(LazyLibrary library, std::optional<std::string> name);

// The base of the short temporary folders' folder (empty restores /tmp).
void set_short_temp_base(const std::filesystem::path& base);

// While set, the archive files are made as on a file system without unnamed
// files (each under a fresh name of its own, made exclusively), and
// `before_each_fresh_name` is called with every such name just before the file
// is made there, so a test can plant something at it; from any thread that
// makes one. Empty restores the real way.
void set_no_unnamed_files(std::function<void(const std::filesystem::path& name)> before_each_fresh_name);

}  // namespace mirrovane::platform::testing
