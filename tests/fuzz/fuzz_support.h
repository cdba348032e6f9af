#pragma once
// What the fuzz targets share: the input as text, and a check whose failure
// ends the run at once, so libFuzzer keeps the input that broke a promise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace mirrovane::fuzzing {

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace mirrovane::fuzzing
