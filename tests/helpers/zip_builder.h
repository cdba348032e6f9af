#pragma once
// Test-only ZIP files built byte by byte, so a test can make the archives no
// well-behaved writer would (names with NUL bytes, lying sizes, links), and a
// reader of the central directory and local headers, so a test can look at
// every field an archive carries.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirrovane::testing {

inline constexpr std::uint32_t unix_regular_file = 0100644u << 16;
inline constexpr std::uint32_t unix_symbolic_link = 0120777u << 16;

struct ZipEntrySpec {
    std::string name;  // the raw bytes, NUL bytes and all
    std::string data;  // before compression
    bool deflate = false;
    // What the central directory declares; ZIP64 fields are used from
    // 0xFFFFFFFF on. Default: the data's size.
    std::optional<std::uint64_t> declared_size;
    std::optional<std::uint32_t> crc;  // default: the data's CRC-32
    std::uint8_t host = 3;             // the made-by field's system (3 = Unix, 0 = MS-DOS)
    std::uint32_t external_attributes = unix_regular_file;
    std::uint16_t flags = 0;
};

inline ZipEntrySpec zip_entry(std::string name, std::string data, bool deflate = false,
                              std::optional<std::uint64_t> declared_size = std::nullopt) {
    ZipEntrySpec entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.deflate = deflate;
    entry.declared_size = declared_size;
    return entry;
}

std::string build_zip(const std::vector<ZipEntrySpec>& entries);

std::string deflate_raw(std::string_view data);
std::uint32_t crc32_of(std::string_view data);

struct ZipDirectoryEntry {
    std::string name;
    std::uint16_t made_by = 0;
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t external_attributes = 0;
    std::string extra;  // central directory
    std::string comment;
    std::string local_extra;           // local header
    bool local_header_agrees = false;  // name, flags, method, time, date, CRC and sizes match
};

struct ZipDirectory {
    std::vector<ZipDirectoryEntry> entries;
    std::string comment;
};

// Throws std::runtime_error for anything it cannot read.
ZipDirectory read_zip_directory(std::string_view bytes);

std::string read_binary(const std::filesystem::path& path);
void write_binary(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mirrovane::testing
