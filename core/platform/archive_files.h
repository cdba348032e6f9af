#pragma once
// The files an archive is read from and written to: an archive read at any
// offset (a ZIP reader seeks to its central directory and back), an output
// written at any offset (a ZIP writer goes back to complete each local
// header) and, for a new archive, named only once it is complete. A path
// holding a NUL byte never reaches a system call.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/errors.h"
#include "core/platform/entries.h"
#include "core/platform/file_types.h"
#include "core/result.h"

namespace mirrovane::platform {

// Whether a backslash separates the pieces of a path here and ":" marks a
// drive, as on Windows; on Linux both are ordinary file-name characters.
bool backslash_separates_paths();

// A regular file open for reading at any offset; closed with the object.
class RandomAccessFile {
public:
    RandomAccessFile() = default;
    RandomAccessFile(RandomAccessFile&& other) noexcept;
    RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;
    ~RandomAccessFile();

    // Links on the way are followed (the person chose the path). Anything but
    // a regular file (a folder, a FIFO, a device) is refused, and a FIFO is
    // never waited on.
    static Expected<RandomAccessFile, IoError> open(const std::filesystem::path& path);

    // The size when the file was opened.
    std::uint64_t size() const { return size_; }

    // Up to buffer.size() bytes from `offset`; fewer only at the end of the file.
    Expected<std::size_t, IoError> read_at(std::uint64_t offset, std::span<char> buffer) const;

private:
    RandomAccessFile(NativeHandle descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    NativeHandle descriptor_ = no_native_handle;
    std::uint64_t size_ = 0;
};

// A file written at any offset, at a temporary name of the caller's: whatever
// stands at the path (a FIFO, a link, a hard link to someone's file) is removed
// and a new regular file is created, so the write never hangs on a FIFO nor
// lands in another file.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    static Expected<OutputFile, IoError> create(const std::filesystem::path& path, FileMode mode);
    // A file that becomes `target` only once it is complete: made without a
    // name in the target's folder, so a failure or a kill of the writer leaves
    // nothing behind and nothing that stands at any name is touched until
    // put_in_place. Where the file system has no unnamed files it is made
    // under a fresh name of its own (exclusively), which goes again with the
    // object unless it was put in place.
    static Expected<OutputFile, IoError> create_for(const std::filesystem::path& target, FileMode mode);
    // A file without a name in `folder`, for scratch data: nothing is left
    // behind whenever the program ends, and nothing planted can stand in for it.
    static Expected<OutputFile, IoError> create_unnamed(const std::filesystem::path& folder, FileMode mode);

    Expected<void, IoError> write_at(std::uint64_t offset, std::string_view bytes);
    // Up to buffer.size() bytes written earlier, from `offset`; fewer only at the end.
    Expected<std::size_t, IoError> read_at(std::uint64_t offset, std::span<char> buffer) const;
    // What the open file is (its device and inode), so a walk can tell it.
    Expected<EntryStatus, IoError> status() const;
    // Flushes the content to the disk.
    Expected<void, IoError> sync();
    // Closes now, reporting what the close reports.
    Expected<void, IoError> close();
    // For a file from create_for: syncs it, links it under a fresh name
    // beside `target`, renames that over `target` and syncs the folder. The
    // file stays open.
    Expected<void, IoError> put_in_place(const std::filesystem::path& target);

private:
    enum class Naming { Given, Unnamed, OwnName };
    OutputFile(NativeHandle descriptor, std::filesystem::path path, Naming naming = Naming::Given)
        : descriptor_(descriptor), path_(std::move(path)), naming_(naming) {}
    void remove_own_name();

    NativeHandle descriptor_ = no_native_handle;
    // The file's name, or for an unnamed file the one it is to be linked as.
    std::filesystem::path path_;
    Naming naming_ = Naming::Given;
};

}  // namespace mirrovane::platform
