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
#include "core/platform/platform_testing.h"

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
    // The program changes its environment only while it is still one thread
    // (the desktop's start-up choices), so any thread may read it after.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<fs::path> absolute_path_variable(const char* name) {
    auto value = environment_variable(name);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return fs::path(*value);
}

namespace {

// The passwd entry's home, growing the buffer when the entry does not fit.
std::optional<fs::path> password_database_home() {
    const long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int status = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (status == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
        return fs::path(found->pw_dir);
    }
}

std::optional<fs::path> home_folder() {
    if (auto home = absolute_path_variable("HOME")) return home;
    return password_database_home();
}

void skip_blanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The text between double quotes at the start of `text`, with the shell's
// backslash escapes undone; nothing when the closing quote is missing.
std::optional<std::string> double_quoted(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t index = 1; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '"') return value;
        // Inside double quotes the shell drops a backslash only before these.
        if (c == '\\' && index + 1 < text.size() &&
            std::string_view("$`\"\\").find(text[index + 1]) != std::string_view::npos)
            ++index;
        value.push_back(text[index]);
    }
    return std::nullopt;
}

std::string without_trailing_slashes(std::string value) {
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute
// path in double quotes. The file is meant to be sourced by a shell, so values
// are read the way the shell reads them; anything else is ignored, as the
// desktop's own tools do.
std::optional<fs::path> desktop_entry_of_line(std::string_view line, const std::optional<fs::path>& home) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR";
    skip_blanks(line);
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    skip_blanks(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    skip_blanks(line);
    const auto quoted = double_quoted(line);
    if (!quoted) return std::nullopt;
    std::string_view value(*quoted);
    if (value.starts_with("$HOME")) {
        if (!home) return std::nullopt;
        value.remove_prefix(5);
        if (!value.empty() && value.front() != '/') return std::nullopt;
        const std::string below = without_trailing_slashes(std::string(value));
        if (below.empty() || below == "/") return *home;
        return *home / below.substr(1);
    }
    if (!value.starts_with('/')) return std::nullopt;
    return fs::path(without_trailing_slashes(std::string(value)));
}

// XDG_DESKTOP_DIR from user-dirs.dirs; as in the shell, the last assignment wins.
std::optional<fs::path> user_dirs_desktop(const fs::path& config, const std::optional<fs::path>& home) {
    std::ifstream file(config / "user-dirs.dirs");
    std::optional<fs::path> desktop;
    std::string line;
    while (std::getline(file, line))
        if (auto value = desktop_entry_of_line(line, home)) desktop = std::move(value);
    return desktop;
}

}  // namespace

std::optional<fs::path> known_folder(KnownFolder folder) {
    auto home = home_folder();
    switch (folder) {
        case KnownFolder::Profile: return home;
        case KnownFolder::LocalAppData:
            if (auto data = absolute_path_variable("XDG_DATA_HOME")) return data;
            if (home) return *home / ".local" / "share";
            return std::nullopt;
        case KnownFolder::RoamingAppData:
            if (auto config = absolute_path_variable("XDG_CONFIG_HOME")) return config;
            if (home) return *home / ".config";
            return std::nullopt;
        case KnownFolder::Desktop: {
            auto config = absolute_path_variable("XDG_CONFIG_HOME");
            if (!config && home) config = *home / ".config";
            if (config)
                if (auto desktop = user_dirs_desktop(*config, home)) return desktop;
            if (home) return *home / "Desktop";
            return std::nullopt;
        }
    }
    return std::nullopt;
}

fs::path temp_folder() {
    if (auto temp = absolute_path_variable("TMPDIR")) return *temp;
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

std::string_view platform_word() { return "linux"; }

void testing::set_probe_root(const fs::path& root) { probe_root_storage() = root; }
fs::path probe_root() { return probe_root_storage(); }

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

void testing::set_executable_path_override(std::optional<std::optional<fs::path>> path) {
    executable_override() = std::move(path);
}

WallClock wall_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return WallClock{static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

}  // namespace mirrovane::platform
