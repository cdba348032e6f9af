#pragma once
// Shared modules loaded at run time. The desktop shell is one: it pulls in the
// GUI libraries, so the program loads it only when it opens its window.

#include <filesystem>
#include <string>

#include "core/result.h"

namespace mirrovane::platform {

// A loaded module. It stays loaded until the process ends: libraries that
// register types with a run-time (GLib's among them) cannot be unloaded safely.
class LoadedModule {
public:
    // The exported symbol `name`, or the loader's reason why there is none.
    Expected<void*, std::string> symbol(const char* name) const;

private:
    friend Expected<LoadedModule, std::string> load_module(const std::filesystem::path& path);
    explicit LoadedModule(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// Loads the module at `path` with every symbol resolved now, or gives the
// loader's reason (which names the path) why it cannot be loaded.
Expected<LoadedModule, std::string> load_module(const std::filesystem::path& path);

}  // namespace mirrovane::platform
