// Linux backend: folder handles and tree walks on openat, statx/fstatat with
// AT_SYMLINK_NOFOLLOW, unlinkat and O_NOFOLLOW opens.

#include "core/platform/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/linux/entry_status.h"
#include "core/platform/linux/owned_descriptor.h"

namespace mirrovane::platform {

namespace fs = std::filesystem;
using linux_backend::descriptor_status;
using linux_backend::entry_status_at;
using linux_backend::refuse_entry_name;

// Every method that takes an entry name calls this first. A slash or a dot name could lead out of
// the open folder, and an embedded NUL would make the system call see a shorter name than the
// caller passed. The result is empty when the name is usable.
std::optional<IoError> linux_backend::refuse_entry_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return IoError::with_text("not a plain entry name: " + std::string(name.substr(0, name.find('\0'))));
    return std::nullopt;
}

namespace {

using linux_backend::close_quietly;
using linux_backend::OwnedDescriptor;

IoError last_error() { return IoError::from_os(errno); }

}  // namespace

// ---- FileHandle ----

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this check, assigning a handle to itself would close the descriptor it is about to
    // keep.
    if (this != &other) {
        close_quietly(descriptor_);
        descriptor_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() { close_quietly(descriptor_); }

// Hands the descriptor to the caller, who must close it from then on. The -1 left behind keeps the
// destructor from closing the same number again.
NativeHandle FileHandle::release() noexcept {
    const NativeHandle descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

// May return fewer bytes than asked for. With a buffer that is not empty, 0 means the end of the
// file. A read interrupted by a signal before any data came is repeated.
Expected<std::size_t, IoError> FileHandle::read_some(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return unexpected(last_error());
    }
}

// One write may take only part of the bytes: if 6 of 10 are accepted, the next round sends the
// remaining 4. After an error, an unknown part of the bytes may already be in the file.
Expected<void, IoError> FileHandle::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Expected<void, IoError> FileHandle::sync() {
    if (::fsync(descriptor_) != 0) return unexpected(last_error());
    return {};
}

Expected<std::uint64_t, IoError> FileHandle::size() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return unexpected(last_error());
    return static_cast<std::uint64_t>(info.st_size);
}

// ---- DirectoryHandle ----

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : descriptor_(other.descriptor_), device_(other.device_), inode_(other.inode_), listed_(other.listed_) {
    // Both destructors would otherwise close the same number, which by the second close may belong
    // to a different open file.
    other.descriptor_ = -1;
}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        close_quietly(descriptor_);
        descriptor_ = other.descriptor_;
        device_ = other.device_;
        inode_ = other.inode_;
        listed_ = other.listed_;
        other.descriptor_ = -1;
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() { close_quietly(descriptor_); }

// An empty path means the current folder, which is what split_entry_path yields as the parent of a
// bare name. Links in this path are followed, unlike in open_folder, since there is no O_NOFOLLOW
// here.
Expected<DirectoryHandle, IoError> DirectoryHandle::open(const fs::path& folder) {
    if (auto refused = refuse_unusable_path(folder)) return unexpected(*refused);
    OwnedDescriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.is_open()) return unexpected(last_error());
    auto status = descriptor_status(descriptor.get());
    if (!status) return unexpected(status.error());
    return DirectoryHandle(descriptor.release(), status->status.device, status->status.inode);
}

// Opening "." gives a handle with a read position of its own, so listing through it does not
// disturb a listing on this one; a duplicated descriptor would share the position. It is the same
// folder, so device and inode are carried over.
Expected<DirectoryHandle, IoError> DirectoryHandle::reopen() const {
    const int descriptor = ::openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return unexpected(last_error());
    return DirectoryHandle(descriptor, device_, inode_);
}

Expected<EntryStatus, IoError> DirectoryHandle::entry(std::string_view name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    return entry_status_at(descriptor_, std::string(name).c_str(), false, device_);
}

namespace {

// Some file systems do not report a type in the listing. Nothing is returned then, and a caller
// that needs the kind has to ask entry() for it.
std::optional<EntryKind> listed_kind(unsigned char type) {
    switch (type) {
        case DT_REG: return EntryKind::File;
        case DT_DIR: return EntryKind::Directory;
        case DT_LNK: return EntryKind::Link;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK: return EntryKind::Other;
        default: return std::nullopt;
    }
}

// Calls `each(name, d_type)` for every name but "." and "..". Read straight
// from the handle's descriptor, from its start: a walk lists every folder it
// enters, and a directory stream on a duplicate would cost four more calls
// per folder. Only a handle listed before is rewound; the buffer takes a
// folder of a thousand entries in one call.
template <typename Each>
Expected<void, IoError> read_listing(int descriptor, bool& listed, Each&& each) {
    if (listed && ::lseek(descriptor, 0, SEEK_SET) < 0) return unexpected(last_error());
    // Set before the first read, so a listing that fails halfway is still rewound the next time.
    listed = true;
    // Records are read in place as dirent64, so the buffer has to start at an address aligned for
    // that type.
    alignas(struct dirent64) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(last_error());
        }
        if (got == 0) return {};
        for (ssize_t offset = 0; offset < got;) {
            const auto* item = reinterpret_cast<const struct dirent64*>(buffer + offset);
            // Advanced before the name is examined, so that skipping "." or ".." still moves on to
            // the next record.
            offset += item->d_reclen;
            const std::string_view name(item->d_name);
            if (name == "." || name == "..") continue;
            // The name points into the buffer, which the next getdents64 call overwrites, so a
            // callback has to copy what it keeps.
            each(name, item->d_type);
        }
    }
}

}  // namespace

Expected<std::vector<std::string>, IoError> DirectoryHandle::list() const {
    std::vector<std::string> names;
    TRY(read_listing(descriptor_, listed_, [&](std::string_view name, unsigned char) { names.emplace_back(name); }));
    return names;
}

Expected<std::vector<ListedEntry>, IoError> DirectoryHandle::list_with_kinds() const {
    std::vector<ListedEntry> entries;
    TRY(read_listing(descriptor_, listed_, [&](std::string_view name, unsigned char type) {
        entries.push_back(ListedEntry{std::string(name), listed_kind(type)});
    }));
    return entries;
}

Expected<DirectoryHandle, IoError> DirectoryHandle::open_folder(std::string_view name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    OwnedDescriptor descriptor(
        ::openat(descriptor_, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor.is_open()) return unexpected(last_error());
    auto status = descriptor_status(descriptor.get());
    if (!status) return unexpected(status.error());
    // Keeps a descent on one file system. The device number alone would miss a bind mount of a
    // folder from the same file system, so being a mount root is checked as well.
    if (status->is_mount_root || status->status.device != device_) return unexpected(IoError::from_os(EXDEV));
    return DirectoryHandle(descriptor.release(), status->status.device, status->status.inode);
}

Expected<FileHandle, IoError> DirectoryHandle::open_file(std::string_view name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    const std::string entry_name(name);
    // Looking first keeps a FIFO or a device from ever being opened; the
    // second look on the open file catches an entry swapped in between.
    auto before = entry_status_at(descriptor_, entry_name.c_str(), false, device_);
    if (!before) return unexpected(before.error());
    if (before->kind == EntryKind::Link) return unexpected(IoError::from_os(ELOOP));
    if (before->kind != EntryKind::File) return unexpected(IoError::with_text("not a regular file: " + entry_name));
    // If a FIFO is swapped in after the first look, O_NONBLOCK keeps the open from waiting for a
    // writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int descriptor =
        ::openat(descriptor_, entry_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return unexpected(last_error());
    // Takes ownership before the second look, so each early return below closes the descriptor.
    FileHandle file(descriptor);
    auto after = descriptor_status(descriptor);
    if (!after) return unexpected(after.error());
    // An inode number is unique only within its file system, so the device has to match too.
    if (after->status.kind != EntryKind::File || after->status.device != before->device ||
        after->status.inode != before->inode)
        return unexpected(IoError::with_text("entry changed while it was opened: " + entry_name));
    return file;
}

// O_EXCL makes this fail with EEXIST when anything has the name, even a link that points nowhere.
// The process umask can clear bits of mode.
Expected<FileHandle, IoError> DirectoryHandle::create_file(std::string_view name, FileMode mode) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    const int descriptor =
        ::openat(descriptor_, std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0) return unexpected(last_error());
    return FileHandle(descriptor);
}

Expected<DirectoryHandle, IoError> DirectoryHandle::make_folder(std::string_view name, FileMode mode) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    if (::mkdirat(descriptor_, std::string(name).c_str(), mode) != 0) return unexpected(last_error());
    // The new folder is opened by name through the usual checks, so a link put in its place is not
    // followed. If the open fails, the folder just made stays on disk.
    return open_folder(name);
}

Expected<void, IoError> DirectoryHandle::remove_file(std::string_view name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    if (::unlinkat(descriptor_, std::string(name).c_str(), 0) != 0) return unexpected(last_error());
    return {};
}

// Removes only an empty folder. The flag also separates it from remove_file, which fails on a
// folder just as this fails on a file.
Expected<void, IoError> DirectoryHandle::remove_folder(std::string_view name) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    if (::unlinkat(descriptor_, std::string(name).c_str(), AT_REMOVEDIR) != 0) return unexpected(last_error());
    return {};
}

Expected<void, IoError> DirectoryHandle::set_permissions(std::string_view name, FileMode mode) const {
    if (auto refused = refuse_entry_name(name)) return unexpected(*refused);
    // The C library fails on a link with EOPNOTSUPP instead of changing its target.
    if (::fchmodat(descriptor_, std::string(name).c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) != 0)
        return unexpected(last_error());
    return {};
}

// ---- descent ----

Expected<const DirectoryHandle*, IoError> FolderDescent::folder(const fs::path& relative) {
    // The pointer refers to the root or to the one cached folder. A later call with a different
    // non-empty path closes that folder and makes the earlier pointer unusable.
    if (relative.empty()) return &root_;
    if (last_ && last_relative_ == relative) return &*last_;
    // Cleared before the descent, so a failure partway leaves no cached folder that could be
    // mistaken for the new one.
    last_.reset();
    auto component = relative.begin();
    // Descends one component at a time, each opened relative to the folder before: for "a/b/c", a
    // is opened in the root, b in a and c in b. An absolute path or one containing ".." fails,
    // because enter refuses such components.
    TRY_ASSIGN(DirectoryHandle current, enter(root_, component->native()));
    for (++component; component != relative.end(); ++component) {
        TRY_ASSIGN(DirectoryHandle next, enter(current, component->native()));
        // Closes the folder above, so a long path does not hold a descriptor for each level.
        current = std::move(next);
    }
    last_ = std::move(current);
    last_relative_ = relative;
    return &*last_;
}

// Only a folder that is not there is made: a link or a file where a folder
// is needed fails, so nothing is ever written through a link.
Expected<DirectoryHandle, IoError> FolderDescent::enter(const DirectoryHandle& parent, std::string_view name) const {
    auto entered = parent.open_folder(name);
    // Without a mode for missing folders the descent never creates anything, and any error other
    // than ENOENT is returned as it is.
    if (entered || !missing_folder_mode_ || entered.error().os_code != ENOENT) return entered;
    return parent.make_folder(name, *missing_folder_mode_);
}

// ---- walk ----

Expected<void, IoError> TreeVisitor::leave(const WalkEntry&, const DirectoryHandle&) { return {}; }

// By default the error ends the walk. An override that returns success makes walk_tree succeed
// without having visited anything.
Expected<void, IoError> TreeVisitor::root_unreadable(const IoError& error) { return unexpected(error); }

namespace {

// One entered folder: its handle, its listing and how far the walk got.
struct Frame {
    DirectoryHandle folder;
    WalkEntry entry;
    // The complete listing is taken on entry, so what a visitor adds or removes in the folder
    // meanwhile cannot disturb the reading.
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Opens a folder the visitor wants entered and checks that it is the folder
// that was looked at, not one swapped in since.
Expected<Frame, IoError> enter(const DirectoryHandle& parent, WalkEntry entry) {
    TRY_ASSIGN(DirectoryHandle folder, parent.open_folder(entry.name));
    // The name is looked up once for the status and again for the open; equal device and inode
    // numbers show that both reached the same folder.
    if (folder.device() != entry.status.device || folder.inode() != entry.status.inode)
        return unexpected(IoError::with_text("folder changed during the walk: " + entry.relative.string()));
    TRY_ASSIGN(std::vector<std::string> names, folder.list());
    return Frame{std::move(folder), std::move(entry), std::move(names), 0};
}

Expected<EntryPlace, IoError> split_root(const fs::path& root) {
    if (auto refused = refuse_unusable_path(root)) return unexpected(*refused);
    auto place = split_entry_path(root);
    if (!place) return unexpected(IoError::with_text("a walk needs a root with a name of its own: " + root.string()));
    return std::move(*place);
}

// Visits one entry; returns the entered folder when the visitor wants it entered.
Expected<std::optional<Frame>, IoError> visit_entry(TreeVisitor& visitor, const DirectoryHandle& parent,
                                                    WalkEntry entry) {
    TRY_ASSIGN(WalkStep step, visitor.visit(entry, parent));
    // The visitor sees each entry before its contents. Only a plain directory is entered; a mount
    // point has a kind of its own and is visited but not descended into.
    if (entry.status.kind != EntryKind::Directory || step != WalkStep::Continue) return std::optional<Frame>();
    TRY_ASSIGN(Frame frame, enter(parent, std::move(entry)));
    return std::optional<Frame>(std::move(frame));
}

}  // namespace

// Splits a path into its parent folder and last name, ignoring trailing slashes: "/a/b//" gives
// "/a" and "b", while "b" gives an empty folder and "b". "/" has no last name, so it gives
// nothing, as do paths ending in "." or "..".
std::optional<EntryPlace> split_entry_path(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const fs::path trimmed(text);
    std::string name = trimmed.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return EntryPlace{trimmed.parent_path(), std::move(name)};
}

// Walks depth first: visit comes before a folder's contents, leave after them, and only for
// folders that were entered. The root entry has an empty relative path and depth 0. The first
// error stops the walk, and folders still open are closed without a leave call.
Expected<void, IoError> walk_tree(const fs::path& root, TreeVisitor& visitor) {
    TRY_ASSIGN(const EntryPlace split, split_root(root));
    auto holder = DirectoryHandle::open(split.folder);
    if (!holder) return visitor.root_unreadable(holder.error());
    auto root_status = holder->entry(split.name);
    if (!root_status) return visitor.root_unreadable(root_status.error());

    // Frames live on the heap, not the call stack, so a deep tree ends with
    // an error (out of descriptors) instead of a stack overflow.
    std::vector<Frame> stack;
    TRY_ASSIGN(std::optional<Frame> root_frame,
               visit_entry(visitor, *holder, WalkEntry{fs::path(), split.name, *root_status, 0}));
    if (root_frame) stack.push_back(std::move(*root_frame));
    while (!stack.empty()) {
        // An index is kept instead of a reference, because push_back at the end of the loop may
        // move the frames.
        const std::size_t top = stack.size() - 1;
        if (stack[top].next == stack[top].names.size()) {
            // The root's parent is the folder opened before the walk; any other frame's parent
            // lies just below it on the stack. That handle lets leave act on the finished folder
            // by name, for instance to remove it.
            const DirectoryHandle& parent = top == 0 ? *holder : stack[top - 1].folder;
            TRY(visitor.leave(stack[top].entry, parent));
            stack.pop_back();
            continue;
        }
        // The position advances before the entry is examined, so the continue for a vanished entry
        // does not meet the same name again.
        const std::string name = stack[top].names[stack[top].next++];
        auto status = stack[top].folder.entry(name);
        if (!status) {
            // The entry was listed but has disappeared since, which is normal in a tree that is in
            // use, so the walk goes on.
            if (status.error().os_code == ENOENT) continue;
            return unexpected(status.error());
        }
        // Built from the parent frame: "x" inside "a" at depth 1 becomes "a/x" at depth 2.
        WalkEntry entry{stack[top].entry.relative / name, name, *status, stack[top].entry.depth + 1};
        TRY_ASSIGN(std::optional<Frame> entered, visit_entry(visitor, stack[top].folder, std::move(entry)));
        if (entered) stack.push_back(std::move(*entered));
    }
    return {};
}

}  // namespace mirrovane::platform
