#include "tests/helpers/temp_home.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/platform/runtime_folder.h"

namespace mirrovane::testing {

namespace fs = std::filesystem;

// A variable that did not exist before is unset, not set to an empty text, because getenv tells
// the two apart.
ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

void ScopedEnvironment::set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change of a name records the old value: after setting a variable to "1" and
    // then to "2", the destructor still restores what stood before both.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
}

namespace {

// A fresh folder <parent>/<prefix><six digits>, mode 0700, as mkdtemp makes
// one (and as short) but named with digits only: the classifier looks for program names anywhere
// in a program's path ("zed" among them), and a random name of letters could
// hold one and so decide the engine of a program a test put below it.
fs::path make_private_folder(const fs::path& parent, const std::string& prefix) {
    std::random_device source;
    std::uniform_int_distribution<int> number(0, 999'999);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string digits = std::to_string(number(source));
        const fs::path folder = parent / (prefix + std::string(6 - digits.size(), '0') + digits);
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("no fresh folder could be made in " + parent.string() + ": " + std::strerror(errno));
}

}  // namespace

TempHome::TempHome() {
    const char* base = std::getenv("TMPDIR");
    const fs::path parent = base && base[0] == '/' ? fs::path(base) : fs::path("/tmp");
    fs::create_directories(parent);
    root_ = make_private_folder(parent, "mirrovane-test-");
    fs::create_directories(data_home());
    fs::create_directories(config_home());
    fs::create_directories(runtime_dir());
    fs::permissions(runtime_dir(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(tmp_dir());
    environment_.set("HOME", home().string());
    environment_.set("XDG_DATA_HOME", data_home().string());
    environment_.set("XDG_CONFIG_HOME", config_home().string());
    environment_.set("XDG_CACHE_HOME", cache_home().string());
    environment_.set("XDG_RUNTIME_DIR", runtime_dir().string());
    environment_.set("TMPDIR", tmp_dir().string());
    // The catalogue walks XDG_DATA_DIRS; point it at an empty folder unless a
    // test sets its own.
    fs::create_directories(root_ / "data-dirs");
    environment_.set("XDG_DATA_DIRS", (root_ / "data-dirs").string());
    fs::create_directories(probe_root());
    previous_probe_root_ = platform::probe_root();
    platform::testing::set_probe_root(probe_root());
    // Clones' short temporary folders must stay short enough for a socket
    // path under them, so they get a short base of their own rather than one
    // inside the root.
    short_temp_base_ = make_private_folder("/tmp", "mvt-");
    platform::testing::set_short_temp_base(short_temp_base_);
}

TempHome::~TempHome() {
    platform::testing::set_probe_root(previous_probe_root_);
    std::error_code ignored;
    // Make every folder writable again so that a test that locked one down
    // still cleans up.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
    platform::testing::set_short_temp_base({});
    fs::remove_all(short_temp_base_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void write_file(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

}  // namespace mirrovane::testing
