// Linux backend: error texts, known folders, random source, clock, environment.

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>
#include <vector>

#include "core/platform/platform.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("Unknown error");
}

int last_os_error() { return errno; }

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {

std::optional<fs::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> home_folder() {
    if (auto home = absolute_variable("HOME")) return home;
    long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/Desktop"
// or an absolute path in double quotes.
std::optional<fs::path> user_dirs_desktop(const fs::path& config, const fs::path& home) {
    std::ifstream file(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        constexpr std::string_view prefix = "XDG_DESKTOP_DIR=";
        if (!text.starts_with(prefix)) continue;
        text.remove_prefix(prefix.size());
        if (text.size() < 2 || text.front() != '"') continue;
        const auto end = text.find('"', 1);
        if (end == std::string_view::npos) continue;
        std::string_view value = text.substr(1, end - 1);
        if (value.starts_with("$HOME")) {
            value.remove_prefix(5);
            if (value.empty()) return home;
            if (value.front() != '/') continue;
            return home / std::string(value.substr(1));
        }
        if (!value.empty() && value.front() == '/') return fs::path(std::string(value));
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> known_folder(KnownFolder folder) {
    const auto home = home_folder();
    switch (folder) {
        case KnownFolder::Profile: return home;
        case KnownFolder::LocalAppData:
            if (auto data = absolute_variable("XDG_DATA_HOME")) return data;
            if (home) return *home / ".local" / "share";
            return std::nullopt;
        case KnownFolder::RoamingAppData:
            if (auto config = absolute_variable("XDG_CONFIG_HOME")) return config;
            if (home) return *home / ".config";
            return std::nullopt;
        case KnownFolder::Desktop: {
            if (!home) return std::nullopt;
            const fs::path config = absolute_variable("XDG_CONFIG_HOME").value_or(*home / ".config");
            if (auto desktop = user_dirs_desktop(config, *home)) return desktop;
            return *home / "Desktop";
        }
    }
    return std::nullopt;
}

fs::path temp_folder() {
    if (auto temp = absolute_variable("TMPDIR")) return *temp;
    return fs::path("/tmp");
}

void fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no source of randomness: identifiers cannot be made safely
        }
        filled += static_cast<std::size_t>(got);
    }
}

namespace {
fs::path& probe_root_storage() {
    static fs::path root;
    return root;
}
std::optional<std::optional<fs::path>>& executable_override() {
    static std::optional<std::optional<fs::path>> value;
    return value;
}
}  // namespace

void set_probe_root(const fs::path& root) { probe_root_storage() = root; }

fs::path probe_path(const fs::path& absolute) {
    const fs::path& root = probe_root_storage();
    if (root.empty()) return absolute;
    return root / absolute.relative_path();
}

std::optional<fs::path> executable_path() {
    if (executable_override()) return *executable_override();
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) return std::nullopt;
    return self;
}

void set_executable_path_override(std::optional<std::optional<fs::path>> path) {
    executable_override() = std::move(path);
}

WallClock wall_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return WallClock{static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

}  // namespace mirrovane::platform
