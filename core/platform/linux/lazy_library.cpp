// Linux backend: the lazily loaded libraries, opened through the dynamic
// loader by the names it knows them by (their SONAMEs, which the build reads
// from the libraries it compiles against).

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "core/platform/lazy_library.h"
#include "core/platform/linux/lazy_forwarding.h"
#include "core/platform/platform_testing.h"

namespace mirrovane::platform {

namespace {

// Opens the libraries on demand and turns function names into addresses for the forwarders. A
// LazyLibrary value indexes both the fixed table of file names and the array of changing load
// states. required_lazy_symbol goes through load, which keeps the outcome, good or bad, under the
// state's mutex, and ends the process when the library or the function is not found;
// lazy_library_failure makes the same attempt but reports it. An override resets the state, so the
// next call tries again.
struct LibraryEntry {
    LazyLibrary library;
    const char* file_name;
    const char* needed_for;  // named by the fatal message
};

constexpr LibraryEntry library_table[] = {
    {LazyLibrary::Zip, MIRROVANE_ZIP_LIBRARY, "clone archives"},
    {LazyLibrary::Png, MIRROVANE_PNG_LIBRARY, "PNG pictures"},
    {LazyLibrary::Jpeg, MIRROVANE_JPEG_LIBRARY, "JPEG pictures"},
    {LazyLibrary::Unicode, MIRROVANE_UNICODE_LIBRARY, "Unicode text"},
    {LazyLibrary::Gio, MIRROVANE_GIO_LIBRARY, "the desktop's settings"},
};

// Proves at compile time that row n holds the enum value n, since entry_of indexes without
// searching; swapping two rows stops the build.
constexpr bool table_follows_enum() {
    for (std::size_t index = 0; index < std::size(library_table); ++index)
        if (static_cast<std::size_t>(library_table[index].library) != index) return false;
    return true;
}
static_assert(table_follows_enum(), "library_table is indexed by LazyLibrary");

struct LoadState {
    std::mutex mutex;
    std::optional<std::string> file_override;
    void* handle = nullptr;
    std::string failure;
    bool tried = false;
    std::atomic<bool> loaded{false};
};

const LibraryEntry& entry_of(LazyLibrary library) { return library_table[static_cast<std::size_t>(library)]; }

LoadState& state_of(LazyLibrary library) {
    static LoadState states[std::size(library_table)];
    return states[static_cast<std::size_t>(library)];
}

// The caller must hold state.mutex, because an override may replace the string meanwhile.
std::string file_name_locked(LazyLibrary library, const LoadState& state) {
    return state.file_override.value_or(entry_of(library).file_name);
}

// The handle, or null with the loader's reason in `failure`. One attempt per
// library: a library that is missing stays missing for the process.
void* load(LazyLibrary library, std::string& failure) {
    LoadState& state = state_of(library);
    const std::lock_guard lock(state.mutex);
    if (!state.tried) {
        state.tried = true;
        const std::string name = file_name_locked(library, state);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
        dlerror();
        // RTLD_LOCAL keeps the library's names out of the global scope, where the forwarders use
        // the same ones; RTLD_NOW brings unresolved functions to light here and not in a later
        // call.
        state.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (state.handle) {
            state.loaded = true;
        } else {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
            const char* reason = dlerror();
            state.failure = reason ? std::string(reason) : name + ": cannot be loaded";
        }
    }
    if (!state.handle) failure = state.failure;
    return state.handle;
}

[[noreturn]] void end_without(LazyLibrary library, const std::string& reason) {
    std::string name;
    {
        LoadState& state = state_of(library);
        const std::lock_guard lock(state.mutex);
        name = file_name_locked(library, state);
    }
    // _Exit runs no exit handlers and need not flush streams, so buffered output is written out
    // first.
    std::fflush(nullptr);
    std::fprintf(stderr, "mirrovane: cannot load %s, needed for %s: %s\n", name.c_str(), entry_of(library).needed_for,
                 reason.c_str());
    std::_Exit(127);
}

}  // namespace

std::optional<std::string> lazy_library_failure(LazyLibrary library) {
    std::string failure;
    if (load(library, failure)) return std::nullopt;
    return failure;
}

void testing::set_lazy_library_file_override(LazyLibrary library, std::optional<std::string> name) {
    LoadState& state = state_of(library);
    const std::lock_guard lock(state.mutex);
    state.file_override = std::move(name);
    state.tried = false;
    state.handle = nullptr;
    state.failure.clear();
    state.loaded = false;
}

namespace linux_backend {

void* required_lazy_symbol(LazyLibrary library, const char* name) {
    std::string failure;
    void* handle = load(library, failure);
    if (!handle) end_without(library, failure);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
    dlerror();
    void* address = dlsym(handle, name);
    if (!address) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
        const char* reason = dlerror();
        end_without(library, reason ? std::string(reason) : std::string("no function ") + name);
    }
    return address;
}

bool lazy_library_loaded(LazyLibrary library) { return state_of(library).loaded; }

}  // namespace linux_backend

}  // namespace mirrovane::platform
