// Linux backend: the private runtime folder for process-id records and the
// short temporary folders of clones' programs.

#include "core/platform/runtime_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/file_lock.h"
#include "core/platform/files.h"
#include "core/platform/linux/owned_descriptor.h"
#include "core/platform/platform.h"
#include "core/platform/platform_testing.h"
#include "core/platform/process_identity.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;
using linux_backend::OwnedDescriptor;

fs::path runtime_records_folder() {
    if (auto runtime = absolute_path_variable("XDG_RUNTIME_DIR")) return *runtime / "mirrovane-runtime";
    if (auto cache = absolute_path_variable("XDG_CACHE_HOME")) return *cache / "mirrovane-runtime";
    if (auto home = known_folder(KnownFolder::Profile)) return *home / ".cache" / "mirrovane-runtime";
    // No home at all: the current folder, as every other folder of ours.
    std::error_code failed;
    return fs::current_path(failed) / ".cache" / "mirrovane-runtime";
}

Expected<void, IoError> check_or_make_private_folder(const fs::path& folder, MissingFolder missing) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT || missing == MissingFolder::Refuse) return unexpected(IoError::from_os(errno));
        if (folder.has_parent_path()) TRY(platform::create_directories(folder.parent_path()));
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(IoError::from_os(errno));
        if (::lstat(folder.c_str(), &status) != 0) return unexpected(IoError::from_os(errno));
    }
    if (S_ISLNK(status.st_mode)) return unexpected(IoError::with_text("it is a link"));
    if (!S_ISDIR(status.st_mode)) return unexpected(IoError::from_os(ENOTDIR));
    if (status.st_uid != ::geteuid()) return unexpected(IoError::with_text("it belongs to another user"));
    if (missing == MissingFolder::Refuse) return {};
    if ((status.st_mode & 0077) != 0) {
        const OwnedDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!descriptor.is_open() || ::fchmod(descriptor.get(), 0700) != 0) return unexpected(IoError::from_os(errno));
    }
    // A folder made to be written in: one that cannot be (a read-only mount,
    // a mode of its owner's choosing) says so here rather than at each write.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return unexpected(IoError::from_os(errno));
    return {};
}

namespace {

// Built on first use and shared without a lock, so the base has to be set before other threads ask
// for it.
fs::path& short_temp_base_storage() {
    static fs::path base;
    return base;
}

std::string user_number() { return std::to_string(::getuid()); }

fs::path short_temp_base() {
    const fs::path& base = short_temp_base_storage();
    return base.empty() ? fs::path("/tmp") : base;
}

// Where the folder made afresh is remembered, and the lock that keeps two
// launches from making one each.
constexpr std::string_view remembered_parent_name = "short-temp-folder";
constexpr std::string_view remembered_parent_lock = "short-temp-folder.lock";
constexpr auto remembered_parent_wait = std::chrono::seconds(2);
constexpr FileMode private_file_mode = 0600;

// The folder at `folder` when it is a real folder of this user's that no one
// else may enter, held open so that every later step works inside the folder
// that was checked even if its name is swapped meanwhile.
Expected<OwnedDescriptor, IoError> open_private_folder(const fs::path& folder) {
    OwnedDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0) return unexpected(IoError::from_os(errno));
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return unexpected(IoError::from_os(errno));
    if (status.st_uid != ::geteuid() || (status.st_mode & 0077) != 0)
        return unexpected(IoError::with_text("short temporary folders' folder is not private: " + folder.string()));
    return descriptor;
}

// The folder of the short temporary folders, open, with its path.
struct ShortTempParent {
    OwnedDescriptor descriptor;
    fs::path path;
};

// The folder made afresh once the fixed name was found taken, as remembered;
// only a folder of the form made here is believed, and only while it is
// still a private folder of ours. The remembering file is refused unless it
// is a plain file of ours, though nobody else could have put one there.
std::optional<ShortTempParent> remembered_parent() {
    const fs::path memo = runtime_records_folder() / remembered_parent_name;
    const OwnedDescriptor file(::open(memo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got <= 0 || static_cast<std::size_t>(got) == buffer.size()) return std::nullopt;
    const fs::path folder(std::string(buffer.data(), static_cast<std::size_t>(got)));
    if (folder.parent_path() != short_temp_base() ||
        !folder.filename().string().starts_with("mv-" + user_number() + "-"))
        return std::nullopt;
    auto opened = open_private_folder(folder);
    if (!opened) return std::nullopt;
    return ShortTempParent{std::move(*opened), folder};
}

// A private folder made afresh under an unpredictable name, so that no one
// can make it first, and remembered beside the process records. Under the
// lock, a folder another launch made meanwhile is taken instead of a second.
Expected<ShortTempParent, IoError> make_fresh_parent() {
    const fs::path records = runtime_records_folder();
    TRY(check_or_make_private_folder(records, MissingFolder::Create));
    TRY_ASSIGN(const FileLock lock,
               lock_exclusive(records / remembered_parent_lock, remembered_parent_wait, private_file_mode));
    if (auto remembered = remembered_parent()) return std::move(*remembered);
    std::string pattern = (short_temp_base() / ("mv-" + user_number() + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return unexpected(IoError::from_os(errno));
    const fs::path folder(pattern);
    const fs::path memo = records / remembered_parent_name;
    auto opened = open_private_folder(folder);
    // Like the records, it only matters while this boot's processes run.
    auto written = opened ? replace_file(memo, folder.string(), private_file_mode, fs::path(memo.string() + ".tmp"),
                                         Durability::ThisBoot)
                          : Expected<void, IoError>(unexpected(opened.error()));
    if (written) return ShortTempParent{std::move(*opened), folder};
    // Unremembered, it could never be found again to be wiped.
    ::rmdir(folder.c_str());
    return unexpected(written.error());
}

// The folder of the short temporary folders: the one made afresh while it is
// remembered, else the fixed name while it is ours (made when missing and
// asked to), else, when asked to make one, a folder made afresh. Nothing but
// an error when it is missing and must not be made.
Expected<ShortTempParent, IoError> open_short_temp_parent(MissingFolder missing) {
    if (auto remembered = remembered_parent()) return std::move(*remembered);
    const fs::path fixed = short_temp_base() / ("mv-" + user_number());
    auto checked = check_or_make_private_folder(fixed, missing);
    if (checked) {
        auto opened = open_private_folder(fixed);
        if (opened) return ShortTempParent{std::move(*opened), fixed};
        checked = unexpected(opened.error());
    }
    if (missing == MissingFolder::Refuse) return unexpected(checked.error());
    // Taken by someone else, or a link: the fixed name never decides the outcome.
    return make_fresh_parent();
}

// A name must be one path component. Refusing a leading dot also keeps names apart from
// write_claim's temporary files, which start with one.
Expected<void, IoError> check_names(std::string_view name, std::string_view owner) {
    const bool plain = !name.empty() && name != "." && name != ".." && name.front() != '.' &&
                       name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
    if (!plain) return unexpected(IoError::with_text("not a short temporary folder name: " + std::string(name)));
    // The limit of 256 bytes goes with the 257-byte buffer in read_claim; change them together.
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

constexpr std::size_t random_suffix_digits = 12;

constexpr std::string_view claim_temporary_marker = ".owner.";

// The writer a claim's temporary names (".<name>.owner.<pid>-<start
// ticks>-<random>"); nothing for any other name.
std::optional<ProcessIdentity> claim_temporary_writer(std::string_view entry) {
    const std::size_t marker = entry.rfind(claim_temporary_marker);
    if (!entry.starts_with('.') || marker == std::string_view::npos || marker < 2) return std::nullopt;
    const std::string_view tail = entry.substr(marker + claim_temporary_marker.size());
    const std::size_t dash = tail.rfind('-');
    if (dash == std::string_view::npos || tail.size() - dash - 1 != random_suffix_digits) return std::nullopt;
    if (tail.substr(dash + 1).find_first_not_of(lowercase_hex_digits) != std::string_view::npos) return std::nullopt;
    return read_process_identity_text(tail.substr(0, dash));
}

// A writer killed between a claim's temporary and its removal leaves the
// temporary; the next claim written removes those whose writer has ended.
// Best effort: what cannot be listed or removed now is met again.
void remove_ended_claim_temporaries(int parent) {
    const int listing = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> ended;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): readdir is safe on a stream this thread alone reads.
    while (const dirent* entry = ::readdir(folder)) {
        if (const auto writer = claim_temporary_writer(entry->d_name); writer && !process_runs(*writer))
            ended.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    for (const std::string& name : ended) ::unlinkat(parent, name.c_str(), 0);
}

// Claims the name for `owner` unless it is claimed already: the claim is
// written in full under a name of its own and then linked into place, which
// fails when another claim got there first, so a concurrent reader never
// sees a claim half written. True when this claim is the one in place.
Expected<bool, IoError> write_claim(int parent, std::string_view name, std::string_view owner) {
    remove_ended_claim_temporaries(parent);
    const std::string claim = claim_file_name(name);
    const std::string temporary = "." + claim + "." + process_identity_text(this_process_identity()) + "-" +
                                  random_hex_digits(random_suffix_digits);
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

// Only ENOENT counts as absent. Any other failure answers true, so callers hold back when unsure,
// and a dangling link counts as an entry.
bool entry_exists(int parent, std::string_view name) {
    struct stat status {};
    return ::fstatat(parent, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The owner's folder at `name` in the parent, made when missing and narrowed
// to 0700; nothing when anything but a folder of ours stands there.
Expected<std::optional<fs::path>, IoError> owners_folder(const ShortTempParent& parent, const std::string& name) {
    const std::optional<fs::path> none;
    if (::mkdirat(parent.descriptor.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return unexpected(IoError::from_os(errno));
    const OwnedDescriptor folder(
        ::openat(parent.descriptor.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return none;
        return unexpected(IoError::from_os(errno));
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) return unexpected(IoError::from_os(errno));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return none;
    if ((status.st_mode & 0077) != 0 && ::fchmod(folder.get(), 0700) != 0) return unexpected(IoError::from_os(errno));
    return std::optional<fs::path>(parent.path / name);
}

}  // namespace

void testing::set_short_temp_base(const fs::path& base) { short_temp_base_storage() = base; }

Expected<std::optional<fs::path>, IoError> claim_short_temp_folder(std::span<const std::string> names,
                                                                   std::string_view owner) {
    for (const std::string& name : names) TRY(check_names(name, owner));
    TRY_ASSIGN(const ShortTempParent parent, open_short_temp_parent(MissingFolder::Create));
    const int folder = parent.descriptor.get();

    for (const std::string& name : names) {
        TRY_ASSIGN(const std::optional<std::string> claimed, read_claim(folder, name));
        if (claimed != owner) continue;
        TRY_ASSIGN(std::optional<fs::path> own, owners_folder(parent, name));
        if (own) return own;
    }
    for (const std::string& name : names) {
        TRY_ASSIGN(std::optional<std::string> claimed, read_claim(folder, name));
        if (!claimed) {
            // Whatever stands at an unclaimed name is not ours to take.
            if (entry_exists(folder, name)) continue;
            TRY_ASSIGN(const bool placed, write_claim(folder, name, owner));
            if (placed) {
                claimed = std::string(owner);
            } else {
                TRY_ASSIGN(claimed, read_claim(folder, name));
            }
        }
        if (claimed != owner) continue;
        TRY_ASSIGN(std::optional<fs::path> own, owners_folder(parent, name));
        if (own) return own;
    }
    return std::optional<fs::path>();
}

std::vector<ShortTempFolder> find_short_temp_folders(std::span<const std::string> names, std::string_view owner) {
    std::vector<ShortTempFolder> found;
    const auto parent = open_short_temp_parent(MissingFolder::Refuse);
    if (!parent) return found;
    for (const std::string& name : names) {
        if (!check_names(name, owner)) continue;
        const auto claimed = read_claim(parent->descriptor.get(), name);
        if (claimed && *claimed == owner) found.push_back({name, parent->path / name});
    }
    return found;
}

Expected<void, IoError> release_short_temp_name(std::string_view name, std::string_view owner) {
    TRY(check_names(name, owner));
    const auto parent = open_short_temp_parent(MissingFolder::Refuse);
    if (!parent) return {};
    const int folder = parent->descriptor.get();
    TRY_ASSIGN(const std::optional<std::string> claimed, read_claim(folder, name));
    if (claimed != owner) return {};
    if (entry_exists(folder, name))
        return unexpected(IoError::with_text("short temporary folder still there: " + std::string(name)));
    if (::unlinkat(folder, claim_file_name(name).c_str(), 0) != 0 && errno != ENOENT)
        return unexpected(IoError::from_os(errno));
    return {};
}

}  // namespace mirrovane::platform
