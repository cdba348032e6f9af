#pragma once
// The files an archive is read from and written to: an archive read at any
// offset (a ZIP reader seeks to its central directory and back), an output
// written at any offset (a ZIP writer goes back to complete each local
// header); the rename that puts a finished archive in place is files.h's
// rename_replacing. A path holding a NUL byte never reaches a system call.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "core/platform/file_types.h"
#include "core/platform/entries.h"

namespace mirrovane::platform {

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

// A file written at any offset: created, or emptied when it exists. A link
// at the path is refused rather than written through.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    static Expected<OutputFile, IoError> create(const std::filesystem::path& path, FileMode mode);

    Expected<void, IoError> write_at(std::uint64_t offset, std::string_view bytes);
    // What the open file is (its device and inode), so a walk can tell it.
    Expected<EntryStatus, IoError> status() const;
    // Flushes the content to the disk.
    Expected<void, IoError> sync();
    // Closes now, reporting what the close reports.
    Expected<void, IoError> close();

private:
    explicit OutputFile(NativeHandle descriptor) : descriptor_(descriptor) {}
    NativeHandle descriptor_ = no_native_handle;
};

}  // namespace mirrovane::platform
