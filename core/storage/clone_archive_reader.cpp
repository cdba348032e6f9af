/*
 * Opens a ZIP archive through libzip, hands out its entries as bounded streams and checks a whole
 * clone archive without writing anything. The library pulls its bytes through a callback over
 * ArchiveBytes, while the stored names come from a second, independent walk of the central
 * directory over the same bytes. The two views are joined by entry index, which is valid only
 * because the walk is accepted once count, checksums and names agree with the library. The
 * ArchiveBytes object is held by pointer and must outlive the ZipReader. check_clone_archive ties
 * the parts together: entry count, manifest, names and declared sizes, in that order.
 */
#include "core/storage/clone_archive_reader.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/platform/archive_files.h"
#include "core/platform/lazy_library.h"
#include "core/saturating_add.h"
#include "core/storage/zip_source_stat.h"
#include "core/text/unicode.h"

namespace mirrovane::archive {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view unsafe_entry_message = "Rejected unsafe Zip-Slip entry path: ";
constexpr std::string_view traversal_entry_message = "Rejected Zip-Slip traversal entry: ";
constexpr std::string_view drive_entry_message = "Rejected drive-qualified archive path: ";
constexpr std::string_view missing_manifest_message = "Missing manifest.json in archive";
constexpr std::string_view size_cap_message = "Archive exceeds 8 GiB extraction safety cap";

// The text is copied out before zip_error_fini, because the error object may own the string that
// zip_error_strerror returns.
std::string libzip_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// ---- the ZIP library's view of the archive bytes ----

struct SourceState {
    // Borrowed, not owned; the callback reads through it for as long as the archive is open.
    const ArchiveBytes* bytes = nullptr;
    std::uint64_t position = 0;
    // Kept between calls: a command that fails returns -1, and the library then fetches the reason
    // with ZIP_SOURCE_ERROR.
    zip_error_t error{};
};

// One callback serves every command of the library's source protocol, with the SourceState passed
// in as `user`. A negative result means failure, and the reason has to be in state.error by then.
zip_int64_t archive_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<SourceState*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN: state.position = 0; return 0;
        case ZIP_SOURCE_READ: {
            const std::uint64_t size = state.bytes->size();
            // Zero tells the library the data has ended. The test also keeps the subtraction below
            // from wrapping.
            if (state.position >= size) return 0;
            // Clamped to what is left: with 100 bytes in all, position 90 and a request for 64, 10
            // are read.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - state.position));
            auto got = state.bytes->read_at(state.position, std::span<char>(static_cast<char*>(data), wanted));
            if (!got) {
                zip_error_set(&state.error, ZIP_ER_READ, got.error().os_code);
                return -1;
            }
            // Advances by the bytes really delivered, so after a short read the next one continues
            // at the right place.
            state.position += *got;
            return static_cast<zip_int64_t>(*got);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: return answer_source_stat(data, length, state.bytes->size(), state.error);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_SEEK: {
            // The helper decodes the seek request, checks the target against the size and fills in
            // state.error when it refuses.
            const zip_int64_t position =
                zip_source_seek_compute_offset(state.position, state.bytes->size(), data, length, &state.error);
            if (position < 0) return -1;
            state.position = static_cast<std::uint64_t>(position);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(state.position);
        // This mask promises reading and seeking but no writing, so the commands that would change
        // the archive end in the default branch.
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        // Nothing to release: the state belongs to ZipReader::State, which outlives the library's
        // source.
        case ZIP_SOURCE_FREE: return 0;
        default: zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// ---- the central directory, read for the names as stored ----

std::uint16_t le16(const char* at) {
    // The bytes go through unsigned char first; where char is signed, a byte of 0x80 or more would
    // otherwise set all the higher bits. The bytes 34 12 (hex) give 0x1234.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1]) << 8);
}
// The upper half is widened before the shift, since a 16-bit value is promoted to signed int and
// 0x8000 << 16 does not fit there.
std::uint32_t le32(const char* at) { return le16(at) | static_cast<std::uint32_t>(le16(at + 2)) << 16; }
std::uint64_t le64(const char* at) { return le32(at) | static_cast<std::uint64_t>(le32(at + 4)) << 32; }

// The sizes here are those of the fixed parts only; names, extra fields and comments of variable
// length follow them.
constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t central_header_size = 46;
constexpr std::uint16_t utf8_name_flag = 1u << 11;
constexpr std::uint16_t unicode_path_field = 0x7075;

// Sequential reads inside [offset, end) of the archive bytes, through a buffer.
class RangeReader {
public:
    // Requires offset <= end, as take() subtracts the two unsigned values; read_directory_entries
    // checks this before it builds a reader.
    RangeReader(const ArchiveBytes& bytes, std::uint64_t offset, std::uint64_t end)
        : bytes_(bytes), offset_(offset), end_(end) {}

    // The next `count` bytes, or nothing when the range (or the archive) ends first.
    std::optional<std::string_view> take(std::size_t count) {
        // Compared with the remaining length instead of adding to offset_, so a huge count cannot
        // overflow.
        if (count > end_ - offset_) return std::nullopt;
        // The unread bytes begin at used_ in the buffer and at offset_ in the archive. A refill
        // drops the consumed front and may move the storage, so a view from an earlier take() is
        // no longer valid after the next one.
        if (buffer_.size() - used_ < count) {
            buffer_.erase(0, used_);
            used_ = 0;
            const std::size_t missing = count - buffer_.size();
            // At least 64 KiB is fetched to keep reads few, but never past the end of the range.
            // The cap cannot fall below `missing`, because the first test showed that the range
            // still holds `count` bytes.
            const std::size_t chunk = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::size_t>(missing, 1 << 16), end_ - offset_ - buffer_.size()));
            const std::size_t kept = buffer_.size();
            buffer_.resize(kept + chunk);
            auto got = bytes_.read_at(offset_ + kept, std::span<char>(buffer_.data() + kept, chunk));
            // A short read counts as failure. The buffer then contains bytes that were never
            // filled, so the reader must not be used again after an empty result.
            if (!got || *got != chunk) return std::nullopt;
        }
        const std::string_view piece(buffer_.data() + used_, count);
        used_ += count;
        offset_ += count;
        return piece;
    }

private:
    const ArchiveBytes& bytes_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::string buffer_;
    std::size_t used_ = 0;
};

// One central directory record, with the name as raw bytes. The flags decide how the name is
// decoded; the checksum and the Unicode path mark serve only the comparison with the library.
struct StoredEntry {
    std::string raw_name;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    bool has_unicode_path = false;
};

// Values as the archive claims them; they are tested against each other only in
// read_directory_entries.
struct Directory {
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t end = 0;  // where the directory must have ended
};

// All or nothing. The offset is tested first so that the subtraction after it cannot wrap.
std::optional<std::string> read_exactly(const ArchiveBytes& bytes, std::uint64_t offset, std::size_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset) return std::nullopt;
    std::string out(count, '\0');
    auto got = bytes.read_at(offset, std::span<char>(out.data(), count));
    if (!got || *got != count) return std::nullopt;
    return out;
}

// The end record at `end_offset`, or the ZIP64 record its locator points to,
// as the ZIP library reads them: a locator right before the end record
// decides.
std::optional<Directory> read_directory_position(const ArchiveBytes& bytes, std::uint64_t end_offset) {
    const auto record = read_exactly(bytes, end_offset, end_record_size);
    if (!record || record->compare(0, 4, "PK\x05\x06") != 0) return std::nullopt;
    // The record stores the size before the offset while the struct wants the offset first, hence
    // 16 before 12.
    Directory directory{le16(record->data() + 10), le32(record->data() + 16), le32(record->data() + 12), end_offset};
    if (end_offset < zip64_locator_size) return directory;
    const auto locator = read_exactly(bytes, end_offset - zip64_locator_size, zip64_locator_size);
    if (!locator || locator->compare(0, 4, "PK\x06\x07") != 0) return directory;
    // An arbitrary 64-bit number from the archive; read_exactly turns one that points beyond the
    // data into an empty result.
    const std::uint64_t zip64_offset = le64(locator->data() + 8);
    const auto zip64 = read_exactly(bytes, zip64_offset, zip64_end_record_size);
    if (!zip64 || zip64->compare(0, 4, "PK\x06\x06") != 0) return std::nullopt;
    // With ZIP64 the directory has to end before the ZIP64 record, not merely before the classic
    // end record, so `end` moves forward to it.
    return Directory{le64(zip64->data() + 32), le64(zip64->data() + 48), le64(zip64->data() + 40), zip64_offset};
}

// The extra data is a run of fields, each a 2-byte id, a 2-byte length and the data; a field of
// length 5 is thus skipped with 9 bytes. The id is tested before the length, so even a truncated
// Unicode path field counts as present.
bool has_unicode_path_field(std::string_view extra) {
    while (extra.size() >= 4) {
        const std::uint16_t id = le16(extra.data());
        const std::size_t length = le16(extra.data() + 2);
        if (id == unicode_path_field) return true;
        if (length > extra.size() - 4) return false;
        extra.remove_prefix(4 + length);
    }
    return false;
}

std::optional<std::vector<StoredEntry>> read_directory_entries(const ArchiveBytes& bytes, const Directory& directory) {
    // The count is limited before it sizes the reserve below, and the offset is compared before it
    // is subtracted, so neither a large allocation nor a wrapped range can come from the claimed
    // values.
    if (directory.count > max_entry_count || directory.offset > directory.end ||
        directory.size > directory.end - directory.offset)
        return std::nullopt;
    RangeReader reader(bytes, directory.offset, directory.offset + directory.size);
    std::vector<StoredEntry> entries;
    entries.reserve(static_cast<std::size_t>(directory.count));
    for (std::uint64_t index = 0; index < directory.count; ++index) {
        const auto header = reader.take(central_header_size);
        if (!header || header->compare(0, 4, "PK\x01\x02") != 0) return std::nullopt;
        StoredEntry entry;
        entry.flags = le16(header->data() + 8);
        entry.crc = le32(header->data() + 16);
        // All three lengths are read now because `header` points into the reader's buffer, which
        // the next take() may overwrite.
        const std::size_t name_length = le16(header->data() + 28);
        const std::size_t extra_length = le16(header->data() + 30);
        const std::size_t comment_length = le16(header->data() + 32);
        const auto name = reader.take(name_length);
        if (!name) return std::nullopt;
        entry.raw_name.assign(*name);
        const auto extra = reader.take(extra_length);
        if (!extra) return std::nullopt;
        entry.has_unicode_path = has_unicode_path_field(*extra);
        // The comment is not used, but has to be consumed so that the next take() starts at the
        // following header.
        if (!reader.take(comment_length)) return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The ZIP library read the same directory: same count, and per entry the same
// CRC and the same name once NUL bytes are blanks (unless a Unicode path
// field gave the library another name).
bool agrees_with_library(zip_t* archive, const std::vector<StoredEntry>& entries) {
    // A negative count becomes a huge number in the cast and so never matches.
    if (static_cast<std::uint64_t>(zip_get_num_entries(archive, 0)) != entries.size()) return false;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        zip_stat_t stat;
        // Compared index by index, since callers later use a position in this list as the
        // library's entry index.
        if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_CRC) == 0 ||
            stat.crc != entries[index].crc)
            return false;
        if (entries[index].has_unicode_path) continue;
        // The raw form is asked for because any conversion by the library would make the name
        // differ from the stored bytes.
        const char* library_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!library_name) return false;
        std::string blanked = entries[index].raw_name;
        std::replace(blanked.begin(), blanked.end(), '\0', ' ');
        if (blanked != library_name) return false;
    }
    return true;
}

// Every end-record signature in the last 64 KiB, from the end backwards,
// until one leads to the directory the library read.
std::optional<std::vector<StoredEntry>> read_stored_entries(const ArchiveBytes& bytes, zip_t* archive) {
    const std::uint64_t size = bytes.size();
    // No end record fits into so few bytes. The result is an empty list if the library sees no
    // entries either, otherwise a failure.
    if (size < end_record_size)
        return zip_get_num_entries(archive, 0) == 0 ? std::optional(std::vector<StoredEntry>()) : std::nullopt;
    // The archive comment after the end record can be up to 65535 bytes long, so the record starts
    // within the last 22 + 65535 bytes.
    const std::uint64_t window = std::min<std::uint64_t>(size, end_record_size + 0xFFFF);
    const auto tail = read_exactly(bytes, size - window, static_cast<std::size_t>(window));
    if (!tail) return std::nullopt;
    // Counts down on an unsigned index without passing below zero: a window of 100 bytes tries 78
    // first and 0 last.
    for (std::size_t at = static_cast<std::size_t>(window - end_record_size) + 1; at-- > 0;) {
        if (tail->compare(at, 4, "PK\x05\x06") != 0) continue;
        // A signature can also occur by chance inside the archive comment, so a candidate that
        // leads nowhere only moves the search on.
        const auto directory = read_directory_position(bytes, size - window + at);
        if (!directory) continue;
        auto entries = read_directory_entries(bytes, *directory);
        if (entries && agrees_with_library(archive, *entries)) return entries;
    }
    return zip_get_num_entries(archive, 0) == 0 ? std::optional(std::vector<StoredEntry>()) : std::nullopt;
}

// Code page 437 above ASCII; the ASCII half is kept as it is.
constexpr std::array<char16_t, 128> cp437_high{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Without the UTF-8 flag each byte is one code page 437 character: 0x82 is table index 2 and
// becomes U+00E9. Both branches yield valid UTF-8. A Unicode path field has no influence on the
// result.
std::string decode_name(const StoredEntry& entry) {
    if ((entry.flags & utf8_name_flag) != 0) return text::to_valid_utf8(entry.raw_name);
    std::string decoded;
    decoded.reserve(entry.raw_name.size());
    for (const char c : entry.raw_name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) decoded.push_back(c);
        else text::append_utf8(decoded, cp437_high[byte - 0x80]);
    }
    return decoded;
}

// For entries made on Unix the upper 16 bits of the attributes are the file mode. 0xA1FF0000
// shifts down to octal 0120777, whose type bits 0120000 mean a symbolic link. Entries from other
// hosts, or with unreadable attributes, count as no link.
bool is_link_entry(zip_t* archive, std::uint64_t index) {
    zip_uint8_t host = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &host, &attributes) != 0) return false;
    return host == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
}

// ---- names ----

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

CoreError rejected(std::string_view message, std::string_view entry_name) {
    return CoreError::archive(std::string(message) + std::string(entry_name));
}

}  // namespace

Expected<std::size_t, IoError> MemoryArchiveBytes::read_at(std::uint64_t offset, std::span<char> buffer) const {
    // Reading at or past the end is no error but yields zero bytes, which archive_source and
    // read_exactly both rely on to recognise the end.
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    return count;
}

EntryNameRules native_entry_name_rules() {
    return platform::backslash_separates_paths() ? EntryNameRules::Windows : EntryNameRules::Posix;
}

// Under the Posix rules a backslash is an ordinary character, so a name ending in one is a file
// there and a folder under the Windows rules.
bool is_folder_entry(std::string_view name, EntryNameRules rules) {
    return name.ends_with('/') || (rules == EntryNameRules::Windows && name.ends_with('\\'));
}

namespace {

// Builds a relative path from plain components only, so "a//./b" becomes a/b. Text without any
// real component, such as ".", gives an empty path and not an error; callers must handle that.
Result<fs::path> sanitize_entry_text(std::string_view judged, EntryNameRules rules, bool drive_rule_applies) {
    if (judged.empty()) return fs::path();
    const bool windows = rules == EntryNameRules::Windows;
    // A NUL would cut the name short in system calls, and a leading separator would make the path
    // absolute.
    if (judged.find('\0') != std::string_view::npos || judged.front() == '/' || (windows && judged.front() == '\\'))
        return unexpected(rejected(unsafe_entry_message, judged));
    const bool drive_prefix =
        drive_rule_applies && judged.size() >= 2 && is_ascii_letter(judged[0]) && judged[1] == ':';
    std::string slashed(judged);
    if (windows) std::replace(slashed.begin(), slashed.end(), '\\', '/');

    fs::path result;
    bool first = true;
    std::string_view rest = slashed;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (piece.empty() || piece == ".") continue;
        // ".." is refused wherever it stands, even in "a/../b", which would stay inside the
        // folder.
        if ((first && drive_prefix) || piece == "..") return unexpected(rejected(traversal_entry_message, judged));
        // On Windows a colon can name a drive or an alternate data stream, so it is refused in
        // every component.
        if (windows && piece.find(':') != std::string_view::npos)
            return unexpected(rejected(drive_entry_message, judged));
        // Appending an absolute or drive-qualified path would replace `result`; the checks above
        // leave only pieces that extend it.
        result /= fs::path(std::string(piece));
        first = false;
    }
    return result;
}

}  // namespace

Result<fs::path> sanitize_archive_entry_path(std::string_view entry_name, EntryNameRules rules) {
    return sanitize_entry_text(entry_name, rules, true);
}

// The drive rule is narrower here: for "profile/a:b" the remainder "a:b" is an ordinary file name
// under the Posix rules but is refused under the Windows rules.
Result<fs::path> sanitize_profile_entry_remainder(std::string_view remainder, EntryNameRules rules) {
    return sanitize_entry_text(remainder, rules, rules == EntryNameRules::Windows);
}

// ---- EntryReader ----

EntryReader::EntryReader(EntryReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), name_(std::move(other.name_)), declared_size_(other.declared_size_),
      delivered_(other.delivered_) {}

// The old handle is closed before the new one is taken over. Without the self-assignment test the
// reader would close its own file and then keep the dead handle.
EntryReader& EntryReader::operator=(EntryReader&& other) noexcept {
    if (this != &other) {
        if (file_) zip_fclose(static_cast<zip_file_t*>(file_));
        file_ = std::exchange(other.file_, nullptr);
        name_ = std::move(other.name_);
        declared_size_ = other.declared_size_;
        delivered_ = other.delivered_;
    }
    return *this;
}

EntryReader::~EntryReader() {
    if (file_) zip_fclose(static_cast<zip_file_t*>(file_));
}

// Fills the buffer as far as the entry allows, so zero means the end of the entry, or an empty
// buffer.
Result<std::size_t> EntryReader::read(std::span<char> buffer) {
    auto* file = static_cast<zip_file_t*>(file_);
    // One byte beyond the declared size is requested, so an entry that holds
    // more shows itself before any of its excess is handed out.
    const std::uint64_t allowed = declared_size_ - delivered_ + 1;
    // With 10 bytes declared and 8 delivered, at most 3 are requested; if all 3 arrive, the total
    // of 11 is refused below. The subtraction cannot wrap because delivered_ never exceeds
    // declared_size_.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), allowed));
    std::size_t total = 0;
    while (total < wanted) {
        const zip_int64_t got = zip_fread(file, buffer.data() + total, wanted - total);
        // Damaged compressed data or a wrong checksum shows up here, possibly only after earlier
        // reads have succeeded.
        if (got < 0) return unexpected(CoreError::io_text(zip_file_strerror(file)));
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    if (delivered_ + total > declared_size_)
        return unexpected(CoreError::io_text("entry " + name_ + " holds more than its declared " +
                                             std::to_string(declared_size_) + " bytes"));
    // Advanced only after the check, which keeps delivered_ within the declared size even after a
    // failed read.
    delivered_ += total;
    return total;
}

// ---- ZipReader ----

struct ZipReader::State {
    // The library keeps the address of this member. State lives on the heap, so moving a ZipReader
    // leaves that address unchanged.
    SourceState source;
    zip_t* archive = nullptr;

    ~State() {
        // Discarding closes the archive without writing and still calls archive_source, so it has
        // to come before the source's error is released.
        if (archive) zip_discard(archive);
        zip_error_fini(&source.error);
    }
};

ZipReader::ZipReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(const ArchiveBytes& bytes) {
    // A library that cannot be loaded is reported here, ahead of the first zip_ call.
    if (auto failure = platform::lazy_library_failure(platform::LazyLibrary::Zip))
        return unexpected(CoreError::archive(std::move(*failure)));
    auto state = std::make_unique<State>();
    state->source.bytes = &bytes;
    // Initialised before anything can fail, since the destructor of State releases it on every
    // early return.
    zip_error_init(&state->source.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(archive_source, &state->source, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return unexpected(CoreError::archive(std::move(text)));
    }
    state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!state->archive) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        // A successful open hands the source to the archive; after a failed one it is still ours
        // to free. This calls archive_source once more, while `state` is still alive.
        zip_source_free(source);
        return unexpected(CoreError::archive(std::move(text)));
    }
    zip_error_fini(&error);
    return ZipReader(std::move(state));
}

std::uint64_t ZipReader::entry_count() const {
    const zip_int64_t count = zip_get_num_entries(state_->archive, 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::optional<std::uint64_t> ZipReader::locate(std::string_view name) const {
    const zip_int64_t index = zip_name_locate(state_->archive, std::string(name).c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

std::uint64_t ZipReader::declared_size(std::uint64_t index) const {
    zip_stat_t stat;
    // An unknown size is reported as 0, and an EntryReader for such an entry then refuses its
    // first byte as excess.
    if (zip_stat_index(state_->archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return 0;
    return stat.size;
}

Result<EntryReader> ZipReader::open_entry(std::uint64_t index) const {
    zip_file_t* file = zip_fopen_index(state_->archive, index, 0);
    if (!file) return unexpected(CoreError::archive(zip_strerror(state_->archive)));
    // The name serves only the error text of EntryReader, so a missing one may become empty.
    const char* name = zip_get_name(state_->archive, index, 0);
    return EntryReader(file, name ? name : "", declared_size(index));
}

// The names come from the directory walk, the sizes and link marks from the library. The order is
// kept, so an index into the result can be passed to open_entry.
Result<std::vector<ArchiveEntry>> ZipReader::entries() const {
    auto stored = read_stored_entries(*state_->source.bytes, state_->archive);
    if (!stored) return unexpected(CoreError::archive(libzip_text(ZIP_ER_INCONS)));
    std::vector<ArchiveEntry> entries;
    entries.reserve(stored->size());
    for (std::size_t index = 0; index < stored->size(); ++index)
        entries.push_back(
            ArchiveEntry{decode_name((*stored)[index]), declared_size(index), is_link_entry(state_->archive, index)});
    return entries;
}

// ---- the check pass ----

namespace {

Result<std::string> read_manifest_text(const ZipReader& zip, std::uint64_t index) {
    auto entry = zip.open_entry(index);
    if (!entry) return unexpected(CoreError::archive(std::string(missing_manifest_message)));
    const std::uint64_t declared = zip.declared_size(index);
    // Tested before the buffer is allocated, so the declared size cannot demand more memory than
    // the limit.
    if (declared > max_manifest_size)
        return unexpected(CoreError::io_text("manifest.json is larger than the 16 MiB it may hold (" +
                                             std::to_string(declared) + " bytes)"));
    std::string text(static_cast<std::size_t>(declared), '\0');
    std::size_t filled = 0;
    // With 5 bytes declared, the first read can fill all 5, then the text grows to 6 and a second
    // read must return zero. Without the spare byte the buffer would be empty, and the zero it
    // yields would hide any excess.
    for (;;) {
        // One byte of room beyond the declared size lets the reader show an excess.
        if (filled == text.size()) text.resize(filled + 1);
        TRY_ASSIGN(const std::size_t got, entry->read(std::span<char>(text.data() + filled, text.size() - filled)));
        if (got == 0) break;
        filled += got;
    }
    // Removes the spare byte, and the unfilled rest when the entry held less than it declared.
    text.resize(filled);
    if (!text::is_valid_utf8(text)) return unexpected(CoreError::io_text("manifest.json is not valid UTF-8"));
    return text;
}

Result<CloneArchiveManifest> read_manifest(const ZipReader& zip) {
    const auto index = zip.locate(manifest_entry_name);
    if (!index) return unexpected(CoreError::archive(std::string(missing_manifest_message)));
    TRY_ASSIGN(const std::string text, read_manifest_text(zip, *index));
    auto manifest = read_clone_archive_manifest(text);
    if (!manifest) return unexpected(CoreError(std::move(manifest).error()));
    return std::move(manifest).value();
}

}  // namespace

Result<CheckedArchive> check_clone_archive(const ZipReader& zip) {
    // Comes first because it needs only the library's count, before the manifest or the directory
    // is read.
    if (zip.entry_count() > max_entry_count)
        return unexpected(
            CoreError::archive("Archive exceeds maximum file limit (" + std::to_string(max_entry_count) + ")"));
    TRY_ASSIGN(CloneArchiveManifest manifest, read_manifest(zip));
    TRY_ASSIGN(std::vector<ArchiveEntry> entries, zip.entries());
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < entries.size(); ++index) {
        // Opening shows an entry the library cannot handle, such as one with an unsupported
        // compression method. The reader is closed again at once and no content is read, so
        // damaged data is found only when the entry is extracted.
        TRY(zip.open_entry(index));
        // Only the verdict matters here and the path is dropped. Folder entries, links and names
        // outside the profile prefix are judged too.
        TRY(sanitize_archive_entry_path(entries[index].name));
        // Saturating, because a plain sum of huge declared sizes could wrap around to a small
        // number and pass the cap.
        total = saturating_add(total, entries[index].declared_size);
        if (total > max_total_declared_size) return unexpected(CoreError::archive(std::string(size_cap_message)));
    }
    return CheckedArchive{std::move(manifest), std::move(entries)};
}

}  // namespace mirrovane::archive
