// The least a shortcut's launch can take on this machine: only the input and
// output a launch must do, in its durable order and its best overlap, with
// the program's own file and process primitives. It takes the store's lock,
// reads the whole list and finds the clone's id in it, writes and syncs the
// list's replacement (the same bytes) on a second thread while the program
// starts detached (held, then let go, as a launch starts it), then renames the replacement over the list and syncs the
// folder. It checks no layout, parses no record, prepares no profile folder
// and writes no process record: what `--launch-clone` adds beyond this is
// the launch's own work.
//
//     launch_floor STORE_FOLDER ID PROGRAM

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "core/platform/file_lock.h"
#include "core/platform/files.h"
#include "core/platform/process.h"
#include "core/storage/store_files.h"

namespace {

using namespace mirrovane;

int fail(const char* what) {
    std::fprintf(stderr, "launch_floor: %s\n", what);
    return 1;
}

}  // namespace

// A run that throws is a failed run, and the runtime's own report of it is all
// a benchmark needs.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    if (argc != 4 || *argv[2] == '\0') {
        std::fprintf(stderr, "usage: launch_floor STORE_FOLDER ID PROGRAM\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::string_view id = argv[2];
    const auto lock =
        platform::lock_exclusive(root / store::lock_file_name, std::chrono::milliseconds(0), store::store_file_mode);
    if (!lock) return fail("the store is locked");
    const auto opened = platform::open_for_reading(root / store::clones_file_name);
    if (!opened) return fail("cannot open the list");
    // Read through one small buffer, as a one-shot process best reads a list
    // of any size; its last bytes stay at its front, in case the id spans
    // two reads.
    std::string buffer(std::size_t{64} * 1024, '\0');
    std::size_t kept = 0;
    std::uint64_t filled = 0;
    bool found = false;
    for (;;) {
        const auto got = opened->read_some(std::span<char>(buffer).subspan(kept));
        if (!got) return fail("cannot read the list");
        if (*got == 0) break;
        filled += *got;
        const std::string_view read(buffer.data(), kept + *got);
        found = found || read.find(id) != std::string_view::npos;
        kept = std::min(read.size(), id.size() - 1);
        std::memmove(buffer.data(), read.data() + read.size() - kept, kept);
    }
    if (!found) return fail("the id is not in the list");

    const platform::FilePiece whole[] = {{{}, true, 0, filled}};
    std::optional<Result<platform::PendingReplacement>> prepared;
    {
        std::thread writing(
            [&] { prepared.emplace(store::prepare_store_text(root, store::clones_file_name, whole, *opened)); });
        // Started held and let go, as a launch starts its program: the
        // program's own code runs only once its record could be written.
        auto held = platform::start_held_process({argv[3], {}, {}, std::nullopt});
        const bool started = held && static_cast<bool>(held->release());
        writing.join();
        if (!started) return fail("cannot start the program");
    }
    if (!*prepared) return fail("cannot write the replacement");
    if (!(*prepared)->put_in_place()) return fail("cannot put the replacement in place");
    return 0;
}
