#pragma once
// Byte and file counts (of a tree, of an archive's entries) stay at the
// largest value rather than wrap.

#include <cstdint>
#include <limits>

namespace mirrovane {

inline std::uint64_t saturating_add(std::uint64_t left, std::uint64_t right) {
    return right > std::numeric_limits<std::uint64_t>::max() - left ? std::numeric_limits<std::uint64_t>::max()
                                                                     : left + right;
}

}  // namespace mirrovane
