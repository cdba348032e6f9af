#pragma once
// The pause a workspace-group launch makes after each member. It sleeps on
// the calling thread; tests hand in a sleeper of their own to measure it.

#include <chrono>
#include <functional>

namespace mirrovane::commands {

// However large a group's stored delay, a pause lasts at most this long.
inline constexpr std::chrono::milliseconds longest_group_pause{5000};

// For tests only: a process-wide seam, so a test can measure the pauses
// without waiting them out.
namespace testing {

using PauseSleeper = std::function<void(std::chrono::milliseconds)>;

// While set, pauses go to `sleeper` instead of sleeping. An empty function
// restores the real sleep.
void set_group_pause_sleeper(PauseSleeper sleeper);

}  // namespace testing

}  // namespace mirrovane::commands
