#pragma once
// A process named for as long as it lives: its id with its start time in the
// kernel's clock ticks since boot, which a later process reusing the id never
// has. What a writer leaves while it works (a half-made clone's marker, a
// temporary file) carries its writer's identity, so whoever comes next can
// tell work still going on from work whose writer ended before finishing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirrovane::platform {

struct ProcessIdentity {
    std::uint32_t pid = 0;
    std::uint64_t start_ticks = 0;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

ProcessIdentity this_process_identity();

// Whether the process still runs: listed under its id, with the same start
// time, and not ended (a zombie has ended).
bool process_runs(const ProcessIdentity& process);

// "<pid>-<start ticks>", as temporary names carry it, and that text read
// back (nothing for any other text).
std::string process_identity_text(const ProcessIdentity& process);
std::optional<ProcessIdentity> read_process_identity_text(std::string_view text);

}  // namespace mirrovane::platform
