#pragma once
// Reading clone archives: a ZIP reader over archive bytes (a file, or memory
// for the fuzz target), the entry names exactly as the central directory
// stores them, and the check pass that runs before anything is written.
//
// Names come from the central directory itself: the ZIP library hands out
// names with NUL bytes turned into blanks, and the NUL rule must see them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/core_error.h"
#include "core/platform/archive_files.h"
#include "core/storage/clone_archive_manifest.h"

namespace mirrovane::archive {

inline constexpr std::uint64_t max_entry_count = 50000;
inline constexpr std::uint64_t max_total_declared_size = std::uint64_t{8} << 30;  // 8 GiB
inline constexpr std::uint64_t max_manifest_size = std::uint64_t{16} << 20;       // 16 MiB
inline constexpr std::string_view manifest_entry_name = "manifest.json";
inline constexpr std::string_view profile_entry_prefix = "profile/";

// The bytes of an archive, read at any offset.
class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual std::uint64_t size() const = 0;
    // Up to buffer.size() bytes from `offset`; fewer only at the end.
    virtual Expected<std::size_t, IoError> read_at(std::uint64_t offset, std::span<char> buffer) const = 0;
};

class FileArchiveBytes final : public ArchiveBytes {
public:
    explicit FileArchiveBytes(platform::RandomAccessFile file) : file_(std::move(file)) {}
    std::uint64_t size() const override { return file_.size(); }
    Expected<std::size_t, IoError> read_at(std::uint64_t offset, std::span<char> buffer) const override {
        return file_.read_at(offset, buffer);
    }

private:
    platform::RandomAccessFile file_;
};

class MemoryArchiveBytes final : public ArchiveBytes {
public:
    explicit MemoryArchiveBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Expected<std::size_t, IoError> read_at(std::uint64_t offset, std::span<char> buffer) const override;

private:
    std::string_view bytes_;
};

// One entry as the central directory describes it.
struct ArchiveEntry {
    // UTF-8 when the entry's UTF-8 flag is set, otherwise code page 437
    // turned into UTF-8; NUL bytes are kept.
    std::string name;
    std::uint64_t declared_size = 0;
    // Made on a Unix host with the link file type in its mode.
    bool is_link = false;
};

// How an entry name is cut into the pieces of a path. Windows: "/" and a
// backslash both separate pieces, and ":" in any piece is refused (a drive
// or an alternate data stream). Posix: "/" alone separates, and ":" and a
// backslash are ordinary characters, so every name a Linux profile holds
// comes back; only a name whose first piece reads as a drive (a letter and
// ":") is refused, as it would be taken for one on Windows.
enum class EntryNameRules { Windows, Posix };

// The rules of the system this program runs on.
EntryNameRules native_entry_name_rules();

// A folder entry: its name ends in a separator of the rules.
bool is_folder_entry(std::string_view name, EntryNameRules rules = native_entry_name_rules());

class ZipReader;

// The decompressed bytes of one entry, never more than its declared size.
class EntryReader {
public:
    EntryReader(EntryReader&& other) noexcept;
    EntryReader& operator=(EntryReader&& other) noexcept;
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    ~EntryReader();

    // Up to buffer.size() bytes, 0 at the end (the CRC-32 checked there). An
    // entry that inflates past its declared size is an IO error before any
    // byte beyond it is handed out.
    Result<std::size_t> read(std::span<char> buffer);

private:
    friend class ZipReader;
    EntryReader(void* file, std::string name, std::uint64_t declared_size)
        : file_(file), name_(std::move(name)), declared_size_(declared_size) {}
    void* file_ = nullptr;  // zip_file_t
    std::string name_;
    std::uint64_t declared_size_ = 0;
    std::uint64_t delivered_ = 0;
};

// A ZIP archive open for reading; the bytes must outlive it.
class ZipReader {
public:
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // Archive kind with the ZIP library's text for a damaged or unsupported archive.
    static Result<ZipReader> open(const ArchiveBytes& bytes);

    std::uint64_t entry_count() const;
    // The first entry with exactly this name.
    std::optional<std::uint64_t> locate(std::string_view name) const;
    // Archive kind with the ZIP library's text (encrypted, unknown method,
    // damaged local header).
    Result<EntryReader> open_entry(std::uint64_t index) const;
    // The uncompressed size the central directory declares.
    std::uint64_t declared_size(std::uint64_t index) const;

    // Every entry in archive order, names read from the central directory.
    Result<std::vector<ArchiveEntry>> entries() const;

private:
    struct State;
    explicit ZipReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The name rules for an entry: a relative path of plain components (empty
// for an empty name), or the Archive kind naming the entry as given.
Result<std::filesystem::path> sanitize_archive_entry_path(std::string_view entry_name,
                                                          EntryNameRules rules = native_entry_name_rules());

// The same rules for what follows "profile/" in an entry's name, which is
// extracted below the profile folder: it must not start with a separator,
// and under the Posix rules its first piece is no drive, since it is not the
// start of the archive's name ("profile/C:x" holds a file named "C:x").
Result<std::filesystem::path> sanitize_profile_entry_remainder(std::string_view remainder,
                                                               EntryNameRules rules = native_entry_name_rules());

struct CheckedArchive {
    CloneArchiveManifest manifest;
    std::vector<ArchiveEntry> entries;
};

// Everything that is checked before anything is written, in this order: the
// entry count, the manifest (present, at most 16 MiB, UTF-8, a valid
// manifest), then every entry: it opens, its full name passes the name rules,
// and the declared sizes stay within 8 GiB in total. Writes nothing.
Result<CheckedArchive> check_clone_archive(const ZipReader& zip);

}  // namespace mirrovane::archive
