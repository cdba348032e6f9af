/*
 * Writes ZIP archives byte by byte in memory and reads a ZIP's central directory back, so tests
 * can declare values that differ from the content and inspect the exact fields of an archive. The
 * builder makes one pass over the entries, growing the archive and the central directory side by
 * side, then appends the directory and the end records. The reader goes the other way: it finds
 * the end record from the back, follows it to the directory, and compares each entry with its
 * local header.
 */
#include "tests/helpers/zip_builder.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mirrovane::testing {

namespace {

// In a 32-bit size field this value is the marker for "see the ZIP64 extra field", so the largest
// size that can be written directly is one less.
constexpr std::uint32_t zip32_limit = 0xFFFFFFFFu;

// ZIP numbers are stored lowest byte first. Shifting makes the result independent of the machine's
// byte order, and the wider writers build on this one, low half first: 0x04034b50 comes out as 50
// 4b 03 04.
void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The step through unsigned char matters where char is signed: a byte of 0x80 or more would
// otherwise turn negative and fill the upper bits. The wider readers are built from this one.
std::uint16_t get16(std::string_view bytes, std::size_t at) {
    if (at + 2 > bytes.size()) throw std::runtime_error("zip ends inside a field");
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}
std::uint32_t get32(std::string_view bytes, std::size_t at) {
    return get16(bytes, at) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}
std::uint64_t get64(std::string_view bytes, std::size_t at) {
    return get32(bytes, at) | static_cast<std::uint64_t>(get32(bytes, at + 4)) << 32;
}
// Comparing the count with what is left after the start avoids a sum that could wrap; the start
// must be tested first, or the subtraction would wrap instead. The result is a view into the given
// bytes, so callers copy what they keep.
std::string_view slice(std::string_view bytes, std::size_t at, std::size_t count) {
    if (at > bytes.size() || count > bytes.size() - at) throw std::runtime_error("zip ends inside a record");
    return bytes.substr(at, count);
}

}  // namespace

std::uint32_t crc32_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Negative window bits make zlib write a bare deflate stream without its own header and checksum,
// which is the form ZIP entries hold. The output is sized from deflateBound, so a single finishing
// call is expected to complete.
std::string deflate_raw(std::string_view data) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // Runs before the status is tested so that the throw does not leak zlib's state; the byte
    // total stays readable in the struct.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(stream.total_out);
    return out;
}

std::string build_zip(const std::vector<ZipEntrySpec>& entries) {
    std::string archive;
    std::string directory;
    for (const ZipEntrySpec& entry : entries) {
        const std::string stored = entry.deflate ? deflate_raw(entry.data) : entry.data;
        const std::uint16_t method = entry.deflate ? 8 : 0;
        // The checksum covers the uncompressed data even for a deflated entry. A value given by
        // the test replaces it, which lets an archive declare a wrong one.
        const std::uint32_t crc = entry.crc.value_or(crc32_of(entry.data));
        const std::uint64_t declared = entry.declared_size.value_or(entry.data.size());
        // Taken before the local header is appended, since the directory must point at that
        // header's first byte.
        const std::uint64_t offset = archive.size();

        // The local header carries the real small sizes: only the central
        // directory declares what a test wants declared.
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, entry.flags);
        put16(archive, method);
        put16(archive, 0);
        // DOS date with day 1 in the low five bits, month 1 in the next four and year 0, which is
        // 1 January 1980. A fixed date keeps the output the same from run to run.
        put16(archive, 0x0021);
        put32(archive, crc);
        put32(archive, static_cast<std::uint32_t>(stored.size()));
        // Capped one below the marker so that this header needs no ZIP64 field: a declared 5 GiB
        // appears here as 0xFFFFFFFE and in full only in the directory's extra field.
        put32(archive, static_cast<std::uint32_t>(std::min<std::uint64_t>(declared, zip32_limit - 1)));
        put16(archive, static_cast<std::uint16_t>(entry.name.size()));
        put16(archive, 0);
        archive += entry.name;
        archive += stored;

        std::string extra;
        // Equality counts too, because a size of exactly 0xFFFFFFFF would be read as the marker.
        const bool zip64_size = declared >= zip32_limit;
        if (zip64_size) {
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, declared);
        }
        put32(directory, 0x02014b50);
        // The high byte names the host system, which decides how the external attributes are read:
        // host 3 (Unix) gives 0x0314.
        put16(directory, static_cast<std::uint16_t>(entry.host << 8 | 20));
        put16(directory, zip64_size ? 45 : 20);
        put16(directory, entry.flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x0021);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(stored.size()));
        put32(directory, zip64_size ? zip32_limit : static_cast<std::uint32_t>(declared));
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, static_cast<std::uint16_t>(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, entry.external_attributes);
        put32(directory, static_cast<std::uint32_t>(offset));
        directory += entry.name;
        directory += extra;
    }
    const std::uint64_t directory_offset = archive.size();
    archive += directory;
    // 0xFFFF is itself the marker in the 16-bit count, so 65535 entries already need the ZIP64
    // records.
    const bool zip64_count = entries.size() >= 0xFFFF;
    if (zip64_count) {
        const std::uint64_t record_offset = archive.size();
        put32(archive, 0x06064b50);
        // Size of the rest of this record, without the signature and this field: 2+2+4+4 bytes and
        // four 8-byte numbers make 44.
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, entries.size());
        put64(archive, entries.size());
        put64(archive, directory.size());
        put64(archive, directory_offset);
        // This locator takes 20 bytes and must sit directly before the end record, where readers
        // look for it.
        put32(archive, 0x07064b50);
        put32(archive, 0);
        put64(archive, record_offset);
        put32(archive, 1);
    }
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    const auto count16 = static_cast<std::uint16_t>(zip64_count ? 0xFFFF : entries.size());
    put16(archive, count16);
    put16(archive, count16);
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, static_cast<std::uint32_t>(directory_offset));
    put16(archive, 0);
    return archive;
}

ZipDirectory read_zip_directory(std::string_view bytes) {
    if (bytes.size() < 22) throw std::runtime_error("too short for a zip");
    // The end record is 22 bytes plus an optional comment, so the search starts at the last place
    // it fits and walks back: a 5-byte comment is passed in five steps.
    std::size_t end = bytes.size() - 22;
    while (get32(bytes, end) != 0x06054b50) {
        if (end == 0) throw std::runtime_error("no end of central directory");
        --end;
    }
    std::uint64_t count = get16(bytes, end + 10);
    std::uint64_t offset = get32(bytes, end + 16);
    // With a ZIP64 locator present, the count and offset come from the record it points to,
    // replacing the narrow ones. The first test keeps the subtraction from wrapping in a very
    // small archive.
    if (end >= 20 && get32(bytes, end - 20) == 0x07064b50) {
        const std::uint64_t record = get64(bytes, end - 20 + 8);
        count = get64(bytes, record + 32);
        offset = get64(bytes, record + 48);
    }
    ZipDirectory directory;
    directory.comment = std::string(slice(bytes, end + 22, get16(bytes, end + 20)));
    std::size_t at = offset;
    for (std::uint64_t index = 0; index < count; ++index) {
        if (get32(bytes, at) != 0x02014b50) throw std::runtime_error("bad central directory header");
        ZipDirectoryEntry entry;
        entry.made_by = get16(bytes, at + 4);
        entry.version_needed = get16(bytes, at + 6);
        entry.flags = get16(bytes, at + 8);
        entry.method = get16(bytes, at + 10);
        entry.dos_time = get16(bytes, at + 12);
        entry.dos_date = get16(bytes, at + 14);
        entry.crc = get32(bytes, at + 16);
        entry.compressed_size = get32(bytes, at + 20);
        entry.size = get32(bytes, at + 24);
        const std::size_t name_length = get16(bytes, at + 28);
        const std::size_t extra_length = get16(bytes, at + 30);
        const std::size_t comment_length = get16(bytes, at + 32);
        entry.external_attributes = get32(bytes, at + 38);
        std::uint64_t local = get32(bytes, at + 42);
        entry.name = std::string(slice(bytes, at + 46, name_length));
        entry.extra = std::string(slice(bytes, at + 46 + name_length, extra_length));
        entry.comment = std::string(slice(bytes, at + 46 + name_length + extra_length, comment_length));
        // Offsets past 4 GiB sit in a ZIP64 field.
        if (local == 0xFFFFFFFFu && entry.extra.size() >= 12 && get16(entry.extra, 0) == 0x0001)
            local = get64(entry.extra, 4);
        // The fixed part is 46 bytes, and name, extra field and comment follow it without gaps, so
        // their lengths lead to the next header.
        at += 46 + name_length + extra_length + comment_length;

        if (get32(bytes, local) != 0x04034b50) throw std::runtime_error("bad local header");
        // The local header has its own lengths, as its extra field may differ from the
        // directory's; its fixed part is 30 bytes.
        const std::size_t local_name_length = get16(bytes, local + 26);
        const std::size_t local_extra_length = get16(bytes, local + 28);
        entry.local_extra = std::string(slice(bytes, local + 30 + local_name_length, local_extra_length));
        // Records a mismatch instead of throwing, so the test decides what it means. An entry
        // built with a declared 5 GiB does not agree: 0xFFFFFFFE here against 0xFFFFFFFF in the
        // directory.
        entry.local_header_agrees =
            get16(bytes, local + 6) == entry.flags && get16(bytes, local + 8) == entry.method &&
            get16(bytes, local + 10) == entry.dos_time && get16(bytes, local + 12) == entry.dos_date &&
            get32(bytes, local + 14) == entry.crc && get32(bytes, local + 18) == entry.compressed_size &&
            get32(bytes, local + 22) == entry.size && slice(bytes, local + 30, local_name_length) == entry.name;
        directory.entries.push_back(std::move(entry));
    }
    return directory;
}

// Throws when the file cannot be opened, so a missing archive is not mistaken for an empty one.
std::string read_binary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_binary(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace mirrovane::testing
