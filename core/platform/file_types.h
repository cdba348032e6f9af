#pragma once
// The platform layer's own words for what its interface hands over, so the
// interface reads the same whichever backend stands behind it.

#include <cstdint>

namespace mirrovane::platform {

// The permission bits of a new file or folder, in the octal layout of POSIX
// (0600, 0755). A backend without such bits keeps what it can of them.
using FileMode = std::uint32_t;

// An open file or folder as the backend knows it (a descriptor, a handle);
// only the backend looks inside. Wide enough for any backend's kind.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle no_native_handle = -1;

}  // namespace mirrovane::platform
