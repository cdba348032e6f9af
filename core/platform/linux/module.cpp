// Linux backend: shared modules through the dynamic loader.

#include <dlfcn.h>

#include "core/platform/module.h"

namespace mirrovane::platform {

namespace {

std::string loader_error(const char* fallback) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
    const char* text = dlerror();
    return text ? std::string(text) : std::string(fallback);
}

}  // namespace

Expected<LoadedModule, std::string> load_module(const std::filesystem::path& path) {
    const std::string& native = path.native();
    if (native.find('\0') != std::string::npos) return unexpected(std::string("module path holds a NUL byte"));
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
    dlerror();
    void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return unexpected(loader_error("the module could not be loaded"));
    return LoadedModule(handle);
}

Expected<void*, std::string> LoadedModule::symbol(const char* name) const {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
    dlerror();
    void* address = dlsym(handle_, name);
    // A symbol may legitimately be null; only the loader's error tells.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the loader's error text per thread.
    if (const char* text = dlerror()) return unexpected(std::string(text));
    return address;
}

}  // namespace mirrovane::platform
