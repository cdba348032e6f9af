#pragma once
// For the tests that start real processes: whether one still runs, and
// waiting for what it does.

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/platform/process.h"

namespace mirrovane::testing {

// Listed and not yet ended (a zombie has ended).
inline bool is_alive(std::uint32_t pid) {
    const auto process = platform::process_snapshot(pid);
    return process && !process->has_ended();
}

// Waits (up to 20 s) for `condition`, asking every 5 ms.
template <class Condition>
bool eventually(Condition condition) {
    using namespace std::chrono_literals;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

}  // namespace mirrovane::testing
