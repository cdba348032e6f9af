// Linux backend: a process's identity from its /proc entry.

#include "core/platform/process_identity.h"

#include <unistd.h>

#include <charconv>

#include "core/platform/process.h"

namespace mirrovane::platform {

namespace {

template <class Number>
bool read_whole_number(std::string_view text, Number& out) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, out);
    return !text.empty() && failure == std::errc() && stop == end;
}

}  // namespace

ProcessIdentity this_process_identity() {
    static const ProcessIdentity identity = [] {
        const auto pid = static_cast<std::uint32_t>(::getpid());
        const auto process = process_snapshot(pid);
        return ProcessIdentity{pid, process ? process->start_ticks : 0};
    }();
    return identity;
}

bool process_runs(const ProcessIdentity& process) {
    const auto snapshot = process_snapshot(process.pid);
    return snapshot && snapshot->start_ticks == process.start_ticks && !snapshot->has_ended();
}

std::string process_identity_text(const ProcessIdentity& process) {
    return std::to_string(process.pid) + "-" + std::to_string(process.start_ticks);
}

std::optional<ProcessIdentity> read_process_identity_text(std::string_view text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    ProcessIdentity process;
    if (!read_whole_number(text.substr(0, dash), process.pid) || process.pid == 0 ||
        !read_whole_number(text.substr(dash + 1), process.start_ticks))
        return std::nullopt;
    return process;
}

}  // namespace mirrovane::platform
