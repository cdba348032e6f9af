// Linux backend: the private runtime folder for process-id records and the
// short temporary folders of clones' programs.

#include "core/platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/linux/owned_descriptor.h"
#include "core/platform/platform.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;
using linux_backend::OwnedDescriptor;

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
    if (S_ISLNK(status.st_mode)) return unexpected(IoError::with_text("runtime folder is a link: " + folder.string()));
    if (!S_ISDIR(status.st_mode)) return unexpected(IoError::from_os(ENOTDIR));
    if (status.st_uid != ::geteuid())
        return unexpected(IoError::with_text("runtime folder belongs to another user: " + folder.string()));
    if ((status.st_mode & 0077) != 0 && missing == MissingFolder::Create) {
        const OwnedDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!descriptor.is_open() || ::fchmod(descriptor.get(), 0700) != 0) return unexpected(IoError::from_os(errno));
    }
    return {};
}

namespace {

fs::path& short_temp_base_storage() {
    static fs::path base;
    return base;
}

// The folder of the short temporary folders, held open so that every later
// step works inside the folder that was checked even if its name is swapped
// meanwhile.
Expected<OwnedDescriptor, IoError> open_short_temp_parent(MissingFolder missing) {
    const fs::path folder = short_temp_parent();
    TRY(check_private_folder(folder, missing));
    OwnedDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0) return unexpected(IoError::from_os(errno));
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 0077) != 0)
        return unexpected(IoError::with_text("short temporary folders' folder is not private: " + folder.string()));
    return descriptor;
}

Expected<void, IoError> check_names(std::string_view name, std::string_view owner) {
    const bool plain = !name.empty() && name != "." && name != ".." && name.front() != '.' &&
                       name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
    if (!plain) return unexpected(IoError::with_text("not a short temporary folder name: " + std::string(name)));
    if (owner.empty() || owner.size() > 256 || owner.find('\0') != std::string_view::npos)
        return unexpected(IoError::with_text("not a short temporary folder owner: " + std::string(owner)));
    return {};
}

// The claim on a name is a file beside the folder, out of the program's
// reach, naming the owner.
std::string claim_file_name(std::string_view name) { return std::string(name) + ".owner"; }

// The owner a name is claimed for: nothing when unclaimed, an empty text
// (nobody's) for a claim that is not a plain file of ours.
Expected<std::optional<std::string>, IoError> read_claim(int parent, std::string_view name) {
    const std::string claim = claim_file_name(name);
    OwnedDescriptor file(::openat(parent, claim.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        if (errno == ELOOP) return std::optional<std::string>(std::string());
        return unexpected(IoError::from_os(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return unexpected(IoError::from_os(errno));
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return std::optional<std::string>(std::string());
    std::array<char, 257> buffer{};
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return unexpected(IoError::from_os(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return std::optional<std::string>(std::string(buffer.data(), filled));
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

// Claims the name for `owner` unless it is claimed already: the claim is
// written in full under a name of its own and then linked into place, which
// fails when another claim got there first, so a concurrent reader never
// sees a claim half written. True when this claim is the one in place.
Expected<bool, IoError> write_claim(int parent, std::string_view name, std::string_view owner) {
    const std::string claim = claim_file_name(name);
    const std::string temporary = "." + claim + "." + random_suffix();
    OwnedDescriptor file(
        ::openat(parent, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return unexpected(IoError::from_os(errno));
    std::size_t written = 0;
    int error = 0;
    while (written < owner.size()) {
        const ssize_t put = ::write(file.get(), owner.data() + written, owner.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    bool placed = false;
    if (error == 0) {
        if (::linkat(parent, temporary.c_str(), parent, claim.c_str(), 0) == 0) placed = true;
        else if (errno != EEXIST) error = errno;
    }
    ::unlinkat(parent, temporary.c_str(), 0);
    if (error != 0) return unexpected(IoError::from_os(error));
    return placed;
}

bool entry_exists(int parent, std::string_view name) {
    struct stat status {};
    return ::fstatat(parent, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

void set_short_temp_base(const fs::path& base) { short_temp_base_storage() = base; }

fs::path short_temp_parent() {
    const fs::path& base = short_temp_base_storage();
    return (base.empty() ? fs::path("/tmp") : base) / ("mv-" + std::to_string(::getuid()));
}

Expected<std::optional<fs::path>, IoError> claim_short_temp_folder(std::string_view name, std::string_view owner) {
    TRY(check_names(name, owner));
    TRY_ASSIGN(const OwnedDescriptor parent, open_short_temp_parent(MissingFolder::Create));
    const std::optional<fs::path> held;

    TRY_ASSIGN(std::optional<std::string> claimed, read_claim(parent.get(), name));
    if (!claimed) {
        // Whatever stands at an unclaimed name is not ours to take.
        if (entry_exists(parent.get(), name)) return held;
        TRY_ASSIGN(const bool placed, write_claim(parent.get(), name, owner));
        if (placed) {
            claimed = std::string(owner);
        } else {
            TRY_ASSIGN(claimed, read_claim(parent.get(), name));
        }
    }
    if (claimed != owner) return held;

    const std::string folder_name(name);
    if (::mkdirat(parent.get(), folder_name.c_str(), 0700) != 0 && errno != EEXIST)
        return unexpected(IoError::from_os(errno));
    const OwnedDescriptor folder(
        ::openat(parent.get(), folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return held;
        return unexpected(IoError::from_os(errno));
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) return unexpected(IoError::from_os(errno));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return held;
    if ((status.st_mode & 0077) != 0 && ::fchmod(folder.get(), 0700) != 0) return unexpected(IoError::from_os(errno));
    return std::optional<fs::path>(short_temp_parent() / folder_name);
}

std::optional<fs::path> find_short_temp_folder(std::string_view name, std::string_view owner) {
    if (!check_names(name, owner)) return std::nullopt;
    const auto parent = open_short_temp_parent(MissingFolder::Refuse);
    if (!parent) return std::nullopt;
    const auto claimed = read_claim(parent->get(), name);
    if (!claimed || *claimed != owner) return std::nullopt;
    return short_temp_parent() / std::string(name);
}

Expected<void, IoError> release_short_temp_name(std::string_view name, std::string_view owner) {
    TRY(check_names(name, owner));
    const auto parent = open_short_temp_parent(MissingFolder::Refuse);
    if (!parent) return {};
    TRY_ASSIGN(const std::optional<std::string> claimed, read_claim(parent->get(), name));
    if (claimed != owner) return {};
    if (entry_exists(parent->get(), name))
        return unexpected(IoError::with_text("short temporary folder still there: " + std::string(name)));
    if (::unlinkat(parent->get(), claim_file_name(name).c_str(), 0) != 0 && errno != ENOENT)
        return unexpected(IoError::from_os(errno));
    return {};
}

}  // namespace mirrovane::platform
