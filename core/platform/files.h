#pragma once
// Whole-file reads and crash-safe replacement. A path holding a NUL byte never
// reaches a system call: it is refused with an IO error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/platform/file_types.h"
#include "core/result.h"

namespace mirrovane::platform {

// IoError for a path that holds a NUL byte, or nothing when the path is usable.
std::optional<IoError> refuse_unusable_path(const std::filesystem::path& path);

// True when the error only says that the file is not there ("not found" or
// "not a directory" on the way to it). Any other failure is a real IO error.
bool is_missing(const IoError& error);

Expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);

// Which file a path names and when it last changed, as the file system
// tells: two equal versions are one file, unchanged as far as the file
// system's clock can tell. A file put in another's place by a rename is
// another file; one changed in place has another size or later times.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t file_number = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const FileVersion&) const = default;
};

// The version of the file `path` names now (links followed), with the
// errors of read_whole_file.
Expected<FileVersion, IoError> file_version(const std::filesystem::path& path);

// A regular file opened for reading in order, a piece at a time: a large
// file is scanned through a small buffer instead of being held whole, and
// ranges of it can then be copied into its replacement by the system.
class OpenedFile {
public:
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) = delete;
    ~OpenedFile();

    // The next bytes into `buffer`: how many, 0 at the end.
    Expected<std::size_t, IoError> read_some(std::span<char> buffer) const;
    // The bytes at `offset` into `buffer`, leaving the place read_some reads
    // from where it was: how many, 0 at the end.
    Expected<std::size_t, IoError> read_at(std::span<char> buffer, std::uint64_t offset) const;
    // Its size when it was opened.
    std::uint64_t size_when_opened() const { return version_.size; }
    // Its version when it was opened. While it is open no other file can
    // take its place in the file system's numbering, so a path whose
    // version equals this one still names it, unchanged since it was opened.
    const FileVersion& version_when_opened() const { return version_; }
    NativeHandle native_handle() const { return handle_; }

private:
    friend Expected<OpenedFile, IoError> open_for_reading(const std::filesystem::path&);
    OpenedFile(NativeHandle handle, const FileVersion& version) : handle_(handle), version_(version) {}

    NativeHandle handle_ = no_native_handle;
    FileVersion version_;
};

// Opens the file as read_whole_file does, with its errors.
Expected<OpenedFile, IoError> open_for_reading(const std::filesystem::path& path);
// The rest of an opened file, from where read_some reads on to its end: its
// whole text when nothing was read of it yet.
Expected<std::string, IoError> read_to_end(const OpenedFile& file);

// What a replaced file must survive. Other processes see the old content or
// the new, never a part, either way. A Durable file also survives a power
// loss: it is fsync-ed before the rename and its folder after. A ThisBoot file
// only matters while the processes it describes can run (a process-id
// record), and a power loss ends them all, so it spares the two syncs.
enum class Durability { Durable, ThisBoot };

// rename(2) of `from` over `to` (replacing a file there); a Durable rename
// then flushes the folder of `to`, so the new name survives a power loss.
Expected<void, IoError> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                         Durability durability = Durability::Durable);

// Gives the file or folder at `from` the name `to`, which must be free: an
// entry there (an empty folder too) fails the call with "file exists" and
// stays as it was. The folder of `to` is then flushed, as by a Durable
// rename_replacing.
Expected<void, IoError> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `content` fully to `temporary`, fsyncs it, renames it over `target`
// and fsyncs the folder (no syncs for ThisBoot). The temporary's name is fixed
// by its caller, so whatever stands there (a FIFO that would hang the write, a
// hard link whose file the write would overwrite) is removed first and a new
// regular file is created with `mode`.
Expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content, FileMode mode,
                                     const std::filesystem::path& temporary,
                                     Durability durability = Durability::Durable);
// The same with the content given in pieces, written one after the other, so
// a caller that changes a few bytes of a large text need not join it first.
Expected<void, IoError> replace_file(const std::filesystem::path& target, std::span<const std::string_view> pieces,
                                     FileMode mode, const std::filesystem::path& temporary,
                                     Durability durability = Durability::Durable);

// A piece of a replacement: `text`, or, when `copied`, the `length` bytes at
// `offset` of the replacement's source file, copied as they are.
struct FilePiece {
    std::string_view text;
    bool copied = false;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A replacement written in full (and, when Durable, synced) to its temporary
// but not yet renamed over its target, so that a writer can prepare it while
// other work runs and put it in place only once that work has succeeded.
// Dropped while still pending, it removes its temporary and the target stays
// as it was.
class PendingReplacement {
public:
    PendingReplacement(const PendingReplacement&) = delete;
    PendingReplacement& operator=(const PendingReplacement&) = delete;
    PendingReplacement(PendingReplacement&& other) noexcept;
    PendingReplacement& operator=(PendingReplacement&& other) = delete;
    ~PendingReplacement();

    // Renames the temporary over the target (then syncs the folder when
    // Durable). Once only: a second call is an IO error.
    Expected<void, IoError> put_in_place();

private:
    friend Expected<PendingReplacement, IoError> prepare_replacement(const std::filesystem::path&,
                                                                     std::span<const FilePiece>, const OpenedFile&,
                                                                     FileMode, const std::filesystem::path&,
                                                                     Durability);
    PendingReplacement(std::filesystem::path target, std::filesystem::path temporary, Durability durability)
        : target_(std::move(target)), temporary_(std::move(temporary)), durability_(durability) {}

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    Durability durability_;
    bool pending_ = true;
};

// replace_file with pieces some of which are ranges of `source`, a file this
// process read (a range that ends past the source's end is an IO error), in
// two halves: the temporary is written and synced here; the rename waits
// for put_in_place.
Expected<PendingReplacement, IoError> prepare_replacement(const std::filesystem::path& target,
                                                          std::span<const FilePiece> pieces, const OpenedFile& source,
                                                          FileMode mode, const std::filesystem::path& temporary,
                                                          Durability durability = Durability::Durable);

// Creates the folder and its missing parents; new folders get `mode`.
Expected<void, IoError> create_directories(const std::filesystem::path& folder, FileMode mode = 0777);
// Creates the folder and its missing parents as create_directories does, and
// returns the first folder it made (the topmost), or nothing when the folder
// was there already, so a caller can take back exactly what it made.
Expected<std::optional<std::filesystem::path>, IoError> create_directories_made(const std::filesystem::path& folder,
                                                                                FileMode mode = 0777);

// The bytes an unprivileged writer may still put on the file system that
// holds `path`, or, when `path` does not exist yet, its nearest existing
// folder.
Expected<std::uint64_t, IoError> available_space(const std::filesystem::path& path);

// The steps of a durable replacement as they happen, for tests that check a
// writer's order (a fixed temporary name is cleared of whatever stood there
// and the file created afresh, the content is written, the file synced,
// renamed, its folder synced) and for tests that plant an entry between two
// steps. The file steps and the rename name the file written (the
// temporary), the folder sync the folder.
enum class DurableStep { Clear, Write, SyncFile, Rename, SyncFolder };
// Tells the observer a test set (platform_testing.h), when there is one; the
// platform's writers call it.
void note_durable_step(DurableStep step, const std::filesystem::path& path);

}  // namespace mirrovane::platform
