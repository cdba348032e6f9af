// ICO files: a directory of images, each stored either as PNG data or as a
// bitmap whose header height counts the picture and its AND mask.

#include <cstring>

#include "core/icon/dib_decoder.h"
#include "core/icon/picture_codecs.h"

namespace mirrovane::icon {

namespace {

// Bytes in the file header and in one directory entry. encode_ico also uses their sum, 22, as the
// offset of its only image.
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One directory entry, reduced to what ranks an image and locates its data. The offset counts from
// the start of the file.
struct IcoEntry {
    std::uint64_t area = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// A width or height byte of 0 stands for 256.
std::uint64_t entry_side(unsigned char stored) { return stored == 0 ? 256 : stored; }

// Area decides and depth breaks ties, so 256 by 256 at 8 bits beats 128 by 128 at 32. Full equals
// give false, which keeps the earlier entry.
bool better_than(const IcoEntry& candidate, const IcoEntry& best) {
    if (candidate.area != best.area) return candidate.area > best.area;
    return candidate.bit_count > best.bit_count;
}

// The largest image whose data lies inside the file, the deepest among equals.
Result<IcoEntry> choose_entry(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || detail::read_u16(bytes, 0) != 0)
        return unexpected(CoreError::operation_failed("not an ICO file"));
    const std::uint16_t type = detail::read_u16(bytes, 2);
    if (type != 1 && type != 2) return unexpected(CoreError::operation_failed("not an ICO file"));
    const std::uint16_t count = detail::read_u16(bytes, 4);
    std::optional<IcoEntry> best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kEntrySize;
        // A directory cut short ends the search, but entries read before the cut still count.
        if (at + kEntrySize > bytes.size()) break;
        IcoEntry entry;
        entry.area =
            entry_side(static_cast<unsigned char>(bytes[at])) * entry_side(static_cast<unsigned char>(bytes[at + 1]));
        entry.bit_count = detail::read_u16(bytes, at + 6);
        entry.size = detail::read_u32(bytes, at + 8);
        entry.offset = detail::read_u32(bytes, at + 12);
        // Testing the offset first keeps the subtraction from wrapping. decode_ico relies on this
        // check for its substr, which throws when the offset lies past the end.
        if (entry.size == 0 || entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset) continue;
        if (!best || better_than(entry, *best)) best = entry;
    }
    if (!best) return unexpected(CoreError::operation_failed("ICO file holds no readable image"));
    return *best;
}

// Low byte first, the order detail::read_u16 expects: 32 is written as 0x20, 0x00.
void append_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void append_u32(std::string& out, std::uint32_t value) {
    append_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    append_u16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

Result<RgbaCanvas> decode_ico(std::string_view bytes) {
    TRY_ASSIGN(const IcoEntry entry, choose_entry(bytes));
    const std::string_view data = bytes.substr(entry.offset, entry.size);
    if (data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0)
        return decode_png(data);
    // With no pixel offset given, decode_dib looks for the rows right behind the entry's header,
    // masks and palette.
    detail::DibInput input;
    input.bytes = data;
    input.icon_entry = true;
    return detail::decode_dib(input);
}

// Wraps finished PNG data in a one-image ICO without decoding it. The caller must pass the sides
// the PNG really has, as they go into the directory unchecked.
std::string encode_ico(std::string_view png_data, std::uint32_t width, std::uint32_t height) {
    std::string out;
    out.reserve(kHeaderSize + kEntrySize + png_data.size());
    append_u16(out, 0);  // reserved
    append_u16(out, 1);  // icon
    append_u16(out, 1);  // one image
    // Sides of 256 and more are written as 0.
    out.push_back(static_cast<char>(width >= 256 ? 0 : width));
    out.push_back(static_cast<char>(height >= 256 ? 0 : height));
    out.push_back(0);    // no palette
    out.push_back(0);    // reserved
    append_u16(out, 0);  // colour planes
    append_u16(out, 32);
    append_u32(out, static_cast<std::uint32_t>(png_data.size()));
    append_u32(out, static_cast<std::uint32_t>(kHeaderSize + kEntrySize));
    out.append(png_data);
    return out;
}

}  // namespace mirrovane::icon
