#pragma once
// Every test runs against a temporary home of its own: HOME, the XDG folders,
// the runtime folder and TMPDIR all point inside one fresh folder, which is
// removed afterwards (with the short base of clones' short temporary
// folders). Nothing lands in the home of whoever runs the tests.
// The platform's probe root and XDG_DATA_DIRS point inside it as well, so
// the programs installed on the machine never change what a scan finds.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace mirrovane::testing {

// Sets (or unsets, with nullopt) environment variables for its lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class TempHome {
public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path data_home() const { return home() / ".local" / "share"; }
    std::filesystem::path config_home() const { return home() / ".config"; }
    std::filesystem::path cache_home() const { return home() / ".cache"; }
    std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
    std::filesystem::path tmp_dir() const { return root_ / "tmp"; }
    // The machine as the scans and the browser lookup see it: fixed install
    // paths are probed below this folder (empty until a test plants one).
    std::filesystem::path probe_root() const { return root_ / "machine"; }
    // The base of clones' short temporary folders (a short path outside the
    // root, set as the platform's base for them).
    const std::filesystem::path& short_temp_base() const { return short_temp_base_; }
    // The data root the core resolves under this home.
    std::filesystem::path data_root() const { return data_home() / "Mirrovane"; }

    ScopedEnvironment& environment() { return environment_; }

private:
    std::filesystem::path root_;
    std::filesystem::path previous_probe_root_;
    std::filesystem::path short_temp_base_;
    ScopedEnvironment environment_;
};

// Reads a whole file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// Writes a whole file, creating parent folders.
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace mirrovane::testing
