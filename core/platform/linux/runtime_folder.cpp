// Linux backend: the private runtime folder for process-id records and the
// folder of short links to clones' temporary folders.

#include "core/platform/runtime_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/platform.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;

fs::path runtime_records_folder() {
    if (auto runtime = environment_variable("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/')
        return fs::path(*runtime) / "mirrovane-runtime";
    return temp_folder() / ("mirrovane-runtime-" + std::to_string(::getuid()));
}

Expected<void, IoError> check_private_folder(const fs::path& folder, MissingFolder missing) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT || missing == MissingFolder::Refuse) return unexpected(IoError::from_os(errno));
        if (folder.has_parent_path()) TRY(platform::create_directories(folder.parent_path()));
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(IoError::from_os(errno));
        if (::lstat(folder.c_str(), &status) != 0) return unexpected(IoError::from_os(errno));
    }
    if (S_ISLNK(status.st_mode))
        return unexpected(IoError::with_text("runtime folder is a link: " + folder.string()));
    if (!S_ISDIR(status.st_mode)) return unexpected(IoError::from_os(ENOTDIR));
    if (status.st_uid != ::geteuid())
        return unexpected(IoError::with_text("runtime folder belongs to another user: " + folder.string()));
    if ((status.st_mode & 0077) != 0 && missing == MissingFolder::Create) {
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return unexpected(IoError::from_os(errno));
        const int changed = ::fchmod(descriptor, 0700);
        const int error = errno;
        ::close(descriptor);
        if (changed != 0) return unexpected(IoError::from_os(error));
    }
    return {};
}

namespace {

fs::path& short_link_base_storage() {
    static fs::path base;
    return base;
}

// A descriptor closed with the scope.
struct Descriptor {
    int number = -1;
    explicit Descriptor(int opened) : number(opened) {}
    ~Descriptor() {
        if (number >= 0) ::close(number);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The folder itself, held open so that every later step works inside the
// folder that was checked even if its name is swapped meanwhile.
Expected<int, IoError> open_private_folder(const fs::path& folder) {
    TRY(check_private_folder(folder, MissingFolder::Create));
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return unexpected(IoError::from_os(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 0077) != 0) {
        ::close(descriptor);
        return unexpected(IoError::with_text("short link folder is not private: " + folder.string()));
    }
    return descriptor;
}

std::optional<std::string> link_text(int folder, const std::string& name) {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool is_link(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

bool points_nowhere(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, 0) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Links left by clones that were deleted, or by an ephemeral clone whose
// data went after its stop.
void remove_dangling_links(int folder) {
    const int listing = ::dup(folder);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    std::vector<std::string> dangling;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (is_link(folder, name) && points_nowhere(folder, name)) dangling.push_back(name);
    }
    ::closedir(entries);
    for (const std::string& name : dangling) ::unlinkat(folder, name.c_str(), 0);
}

std::string random_suffix() {
    std::array<std::uint8_t, 6> bytes{};
    fill_random(bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    for (std::uint8_t byte : bytes) {
        suffix += digits[byte >> 4];
        suffix += digits[byte & 15];
    }
    return suffix;
}

// A new link under a name of its own, renamed over `name`, so that a
// program starting meanwhile never finds the name missing.
Expected<void, IoError> make_link(int folder, const std::string& name, const fs::path& target) {
    const std::string temporary = "." + name + "." + random_suffix();
    if (::symlinkat(target.c_str(), folder, temporary.c_str()) != 0) return unexpected(IoError::from_os(errno));
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        return unexpected(IoError::from_os(error));
    }
    return {};
}

}  // namespace

void set_short_link_base(const fs::path& base) { short_link_base_storage() = base; }

fs::path short_link_folder() {
    const fs::path& base = short_link_base_storage();
    return (base.empty() ? fs::path("/tmp") : base) / ("mv-" + std::to_string(::getuid()));
}

Expected<std::optional<fs::path>, IoError> place_short_link(std::string_view name, const fs::path& target) {
    const std::string link_name(name);
    if (link_name.empty() || link_name == "." || link_name == ".." || link_name.find('/') != std::string::npos ||
        link_name.find('\0') != std::string::npos)
        return unexpected(IoError::with_text("not a short link name: " + link_name));
    if (auto refused = refuse_unusable_path(target)) return unexpected(*refused);
    if (!target.is_absolute()) return unexpected(IoError::with_text("short link target is relative: " + target.string()));

    const fs::path folder = short_link_folder();
    TRY_ASSIGN(const int opened, open_private_folder(folder));
    const Descriptor descriptor(opened);
    remove_dangling_links(descriptor.number);

    if (const auto existing = link_text(descriptor.number, link_name)) {
        if (*existing == target.native()) return std::optional<fs::path>(folder / link_name);
        if (!points_nowhere(descriptor.number, link_name)) return std::optional<fs::path>();
    } else {
        struct stat status {};
        if (::fstatat(descriptor.number, link_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return std::optional<fs::path>();
    }
    TRY(make_link(descriptor.number, link_name, target));
    return std::optional<fs::path>(folder / link_name);
}

}  // namespace mirrovane::platform
