#pragma once
// What the forwarders of the lazily loaded libraries share. Each lazy_*.cpp
// defines the library functions the core calls, under the library headers'
// own declarations (so the compiler holds every signature to the real one),
// and passes each call on to the library's function, found on first use.

#include "core/platform/lazy_library.h"

namespace mirrovane::platform::linux_backend {

// The address of the function `name` in `library`, loading the library first.
// When the library or the function cannot be found the program ends, with a
// message on standard error that names the library: there is nothing to call.
void* required_lazy_symbol(LazyLibrary library, const char* name);

// Whether the library is loaded now; loads nothing. A release function of a
// library that is not loaded has nothing to release.
bool lazy_library_loaded(LazyLibrary library);

// The library's own `Function`, looked up once.
template <auto Function>
decltype(Function) lazy_function(LazyLibrary library, const char* name) {
    static const auto address = reinterpret_cast<decltype(Function)>(required_lazy_symbol(library, name));
    return address;
}

}  // namespace mirrovane::platform::linux_backend

// A function's name as the library exports it, spelled after macro expansion:
// ICU's headers rename every function with its version (ucasemap_open is
// ucasemap_open_72), and the address taken below names the renamed one too.
#define MIRROVANE_EXPORTED_NAME(function) MIRROVANE_EXPORTED_NAME_TEXT(function)
#define MIRROVANE_EXPORTED_NAME_TEXT(function) #function

// The function of LazyLibrary::`library` that the forwarder `function` passes
// its call on to.
#define MIRROVANE_LAZY(library, function)                                                                       \
    ::mirrovane::platform::linux_backend::lazy_function<&function>(::mirrovane::platform::LazyLibrary::library, \
                                                                   MIRROVANE_EXPORTED_NAME(function))

// True when LazyLibrary::`library` is loaded, for the release forwarders.
#define MIRROVANE_LAZY_LOADED(library) \
    ::mirrovane::platform::linux_backend::lazy_library_loaded(::mirrovane::platform::LazyLibrary::library)
