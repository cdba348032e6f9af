// Linux backend: the freedesktop opener, started like a clone.

#include "core/platform/opener.h"

#include <cstdint>
#include <vector>

#include "core/platform/platform_testing.h"
#include "core/platform/process.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

namespace {

testing::FolderOpener& opener_override() {
    static testing::FolderOpener opener;
    return opener;
}

// The opener usually ends at once, and the desktop program lives long: the
// openers it started are reaped on the next call, so they never pile up as
// zombies. One that still runs is kept for a later call.
std::vector<std::uint32_t>& started_openers() {
    static std::vector<std::uint32_t> started;
    return started;
}

void reap_ended_openers() {
    std::erase_if(started_openers(), [](std::uint32_t pid) {
        return reap_child(pid, std::chrono::milliseconds(0)) != Reaping::StillRunning;
    });
}

}  // namespace

Expected<void, IoError> open_folder_in_file_manager(const fs::path& folder) {
    if (opener_override()) return opener_override()(folder);
    reap_ended_openers();
    std::error_code error;
    // An absolute path starts with "/", so the opener never reads it as an option.
    const fs::path absolute = fs::absolute(folder, error);
    if (error) return unexpected(IoError::from_os(error.value()));
    DetachedProcessRequest request;
    request.program = "xdg-open";
    request.arguments = {absolute.native()};
    TRY_ASSIGN(const std::uint32_t pid, start_detached_process(request));
    started_openers().push_back(pid);
    return {};
}

void testing::set_folder_opener_override(FolderOpener opener) { opener_override() = std::move(opener); }

}  // namespace mirrovane::platform
