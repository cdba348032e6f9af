/*
 * Turns a device-independent bitmap into an RGBA canvas. decode_dib drives the path: the header is
 * checked and normalised first, the palette is read from the offset that header yields, and then
 * the pixels go through either the run-length decoder or the plain row reader. Those later steps
 * rely on the depth, size and masks accepted with the header and do not test them again. Pictures
 * without run-length coding get a last pass that settles transparency, from the pixels' own alpha
 * or, for icon entries, from the AND mask behind the rows.
 */
#include "core/icon/dib_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "core/icon/picture_codecs.h"

namespace mirrovane::icon::detail {

namespace {

enum Compression : std::uint32_t {
    kRgb = 0,
    kRunLength8 = 1,
    kRunLength4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The info header and its later versions (V2, V3, OS/2 2.x, V4, V5).
constexpr std::array<std::uint32_t, 6> kInfoHeaderSizes = {40, 52, 56, 64, 108, 124};
constexpr std::uint32_t kOs2HeaderSize = 64;

struct ColorMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

// The header in normalised form: once read_header returns it, both sides are positive, an icon's
// height is already halved, and offsets count from the start of the header.
struct DibHeader {
    std::uint32_t header_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bottom_up = true;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = kRgb;
    ColorMasks masks;
    std::uint64_t palette_offset = 0;
    // The full stored count still matters for finding the pixel rows: with 300 entries declared at
    // 8 bits, 256 are read, but the rows start after all 300 unless the input gives an offset.
    std::uint64_t palette_entries = 0;  // as stored; only the first 2^bits are used
    std::uint32_t palette_entry_size = 4;
};

CoreError bitmap_failure(const std::string& what) { return CoreError::operation_failed("unreadable bitmap: " + what); }

// Channel fields for pixels whose header names none. Depths up to 8 and 24 get empty masks, since
// their colours come from the palette or from whole bytes.
ColorMasks default_masks(std::uint16_t bit_count) {
    if (bit_count == 16) return {0x7C00, 0x03E0, 0x001F, 0};
    if (bit_count != 32) return {};
    // The fourth byte of a 32-bit pixel is read as alpha; a picture whose
    // alpha is zero everywhere is taken as opaque afterwards.
    return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

bool compression_fits(const DibHeader& header) {
    switch (header.compression) {
        case kRgb: return true;
        case kRunLength8: return header.bit_count == 8;
        case kRunLength4: return header.bit_count == 4;
        // OS/2 headers use these numbers for other codings.
        case kBitFields:
        case kAlphaBitFields:
            return header.header_size != kOs2HeaderSize && (header.bit_count == 16 || header.bit_count == 32);
        default: return false;
    }
}

// The leading size field tells the two header layouts apart. Each field is read only after a
// length test that covers it, because the read helpers index the bytes unchecked.
Result<DibHeader> read_header(std::string_view bytes, bool icon_entry) {
    if (bytes.size() < 4) return unexpected(bitmap_failure("truncated header"));
    DibHeader header;
    header.header_size = read_u32(bytes, 0);
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (header.header_size == kCoreHeaderSize) {
        if (bytes.size() < kCoreHeaderSize) return unexpected(bitmap_failure("truncated header"));
        width = read_u16(bytes, 4);
        height = read_u16(bytes, 6);
        header.bit_count = read_u16(bytes, 10);
        header.palette_entry_size = 3;
        // The depth is not validated yet, so this bound also keeps the shift small. The short
        // header has no colour count, so its palette is always full, 16 entries at 4 bits.
        if (header.bit_count <= 8) header.palette_entries = std::uint64_t{1} << header.bit_count;
    } else if (std::find(kInfoHeaderSizes.begin(), kInfoHeaderSizes.end(), header.header_size) !=
               kInfoHeaderSizes.end()) {
        if (bytes.size() < header.header_size) return unexpected(bitmap_failure("truncated header"));
        width = static_cast<std::int32_t>(read_u32(bytes, 4));
        // The cast keeps the sign, as a negative height marks rows stored top to bottom. Held in
        // 64 bits, even the lowest 32-bit value can be negated without overflow.
        height = static_cast<std::int32_t>(read_u32(bytes, 8));
        header.bit_count = read_u16(bytes, 14);
        header.compression = read_u32(bytes, 16);
        const std::uint32_t colors_used = read_u32(bytes, 32);
        // A count of zero means a full palette for indexed depths, 256 entries at 8 bits, but no
        // palette above 8 bits. A nonzero count there is kept, because the pixel rows then start
        // behind those entries.
        header.palette_entries =
            colors_used != 0 || header.bit_count > 8 ? colors_used : std::uint64_t{1} << header.bit_count;
    } else {
        return unexpected(bitmap_failure("unknown header size " + std::to_string(header.header_size)));
    }
    if (header.bit_count != 1 && header.bit_count != 4 && header.bit_count != 8 && header.bit_count != 16 &&
        header.bit_count != 24 && header.bit_count != 32)
        return unexpected(bitmap_failure("unsupported depth of " + std::to_string(header.bit_count) + " bits"));
    if (!compression_fits(header))
        return unexpected(bitmap_failure("unsupported compression " + std::to_string(header.compression)));

    // Halving comes before the sign and zero tests: 64 becomes 32, -64 becomes -32 and stays
    // top-down, and 1 becomes 0, which is refused as having no pixels.
    if (icon_entry) height /= 2;
    header.bottom_up = height > 0;
    if (height < 0) height = -height;
    if (width <= 0 || height == 0) return unexpected(bitmap_failure("no pixels"));
    TRY(check_picture_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)));
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);

    header.masks = default_masks(header.bit_count);
    std::uint64_t after_header = header.header_size;
    if (header.compression == kBitFields || header.compression == kAlphaBitFields) {
        // A plain info header is followed by its masks; the later versions
        // hold them (from V3 on with an alpha mask) at the same place inside.
        const bool masks_follow = header.header_size == kInfoHeaderSize;
        // A 40-byte header with compression 3 has three masks behind it, so the palette starts at
        // 52; with compression 6 it has four and the palette starts at 56. A 108-byte header holds
        // its four masks inside, so the palette starts at 108.
        const std::uint64_t mask_count =
            masks_follow ? (header.compression == kAlphaBitFields ? 4 : 3) : (header.header_size >= 56 ? 4 : 3);
        if (masks_follow) after_header += 4 * mask_count;
        if (bytes.size() < kInfoHeaderSize + 4 * mask_count)
            return unexpected(bitmap_failure("truncated colour masks"));
        header.masks.red = read_u32(bytes, kInfoHeaderSize);
        header.masks.green = read_u32(bytes, kInfoHeaderSize + 4);
        header.masks.blue = read_u32(bytes, kInfoHeaderSize + 8);
        header.masks.alpha = mask_count == 4 ? read_u32(bytes, kInfoHeaderSize + 12) : 0;
    }
    header.palette_offset = after_header;
    return header;
}

// Reads at most 2^bits colours, fewer when the file declares fewer; pixels that name a colour
// beyond them become opaque black. Depths above 8 bits give an empty palette, which is no error.
Result<std::vector<PackedColor>> read_palette(std::string_view bytes, const DibHeader& header) {
    std::vector<PackedColor> palette;
    if (header.bit_count > 8) return palette;
    const std::uint64_t used = std::min<std::uint64_t>(header.palette_entries, std::uint64_t{1} << header.bit_count);
    if (header.palette_offset + used * header.palette_entry_size > bytes.size())
        return unexpected(bitmap_failure("truncated palette"));
    palette.reserve(used);
    for (std::uint64_t i = 0; i < used; ++i) {
        const std::size_t at = header.palette_offset + i * header.palette_entry_size;
        const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[at + k]); };
        palette.push_back(pack_color(byte(2), byte(1), byte(0), 255));
    }
    return palette;
}

// A colour field of a packed pixel, scaled to 0-255.
struct MaskField {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t maximum = 0;

    explicit MaskField(std::uint32_t field_mask) : mask(field_mask) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        maximum = std::uint64_t{mask} >> shift;
    }
    std::uint8_t read(std::uint32_t pixel, std::uint8_t absent) const {
        if (mask == 0) return absent;
        const std::uint64_t value = (pixel & mask) >> shift;
        // Adding half the maximum rounds to the nearest step: the mask 0x7C00 has a maximum of 31,
        // so a value of 16 gives (4080 + 15) / 31 = 132. The 64-bit value keeps the product from
        // overflowing for wide masks.
        return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
    }
};

// Turns one stored row into RGBA bytes at any accepted depth. It does not check the row's length,
// so decode_rows tests the data size first, and it refers to the palette without copying it, so
// the palette must outlive the reader.
class PixelRowReader {
public:
    PixelRowReader(const DibHeader& header, const std::vector<PackedColor>& palette)
        : bit_count_(header.bit_count), palette_(palette), red_(header.masks.red), green_(header.masks.green),
          blue_(header.masks.blue), alpha_(header.masks.alpha) {}

    void read_row(const unsigned char* row, std::uint32_t width, std::uint8_t* out) const {
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            const PackedColor color = read_pixel(row, x);
            out[0] = red_of(color);
            out[1] = green_of(color);
            out[2] = blue_of(color);
            out[3] = alpha_of(color);
        }
    }

private:
    PackedColor from_palette(std::uint32_t index) const {
        return index < palette_.size() ? palette_[index] : pack_color(0, 0, 0, 255);
    }

    PackedColor read_pixel(const unsigned char* row, std::uint32_t x) const {
        switch (bit_count_) {
            // The leftmost pixel sits in the highest bit: pixel 0 uses shift 7, and pixel 9 lies
            // in byte 1 with shift 6.
            case 1: return from_palette((row[x / 8] >> (7 - x % 8)) & 1u);
            case 4: return from_palette((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu);
            case 8: return from_palette(row[x]);
            case 24:
                return pack_color(row[std::size_t{3} * x + 2], row[std::size_t{3} * x + 1], row[std::size_t{3} * x],
                                  255);
            case 16:
                return from_masks(std::uint32_t{row[std::size_t{2} * x]} | std::uint32_t{row[std::size_t{2} * x + 1]}
                                                                               << 8);
            default:
                return from_masks(std::uint32_t{row[std::size_t{4} * x]} |
                                  std::uint32_t{row[std::size_t{4} * x + 1]} << 8 |
                                  std::uint32_t{row[std::size_t{4} * x + 2]} << 16 |
                                  std::uint32_t{row[std::size_t{4} * x + 3]} << 24);
        }
    }

    PackedColor from_masks(std::uint32_t pixel) const {
        return pack_color(red_.read(pixel, 0), green_.read(pixel, 0), blue_.read(pixel, 0), alpha_.read(pixel, 255));
    }

    std::uint16_t bit_count_;
    const std::vector<PackedColor>& palette_;
    MaskField red_, green_, blue_, alpha_;
};

// Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, giving (120 + 31) / 32
// = 4 units, or 16 bytes. The AND mask follows the same rule with one bit per pixel.
std::uint64_t row_stride(std::uint64_t width, std::uint64_t bit_count) { return (width * bit_count + 31) / 32 * 4; }

// Maps a row in file order to its canvas row: in a bottom-up picture of height 32, stored row 0
// lands on row 31. Callers must keep the stored row below the height, or the subtraction wraps.
std::uint32_t canvas_row(const DibHeader& header, std::uint64_t stored_row) {
    return static_cast<std::uint32_t>(header.bottom_up ? header.height - 1 - stored_row : stored_row);
}

Result<RgbaCanvas> decode_rows(std::string_view bytes, std::uint64_t pixel_offset, const DibHeader& header,
                               const std::vector<PackedColor>& palette) {
    const std::uint64_t stride = row_stride(header.width, header.bit_count);
    // The offset is compared first so that the subtraction cannot wrap.
    if (pixel_offset > bytes.size() || stride * header.height > bytes.size() - pixel_offset)
        return unexpected(bitmap_failure("truncated pixel data"));
    RgbaCanvas canvas(header.width, header.height);
    const PixelRowReader reader(header, palette);
    const auto* rows = reinterpret_cast<const unsigned char*>(bytes.data()) + pixel_offset;
    for (std::uint64_t stored = 0; stored < header.height; ++stored)
        reader.read_row(rows + stored * stride, header.width, canvas.pixel(0, canvas_row(header, stored)));
    return canvas;
}

// Run-length coded rows: pairs of (count, index) or escapes for the end of a
// row, the end of the picture, a jump, or a run of literal indices. Pixels the
// coding skips stay transparent.
RgbaCanvas decode_run_length(std::string_view bytes, std::uint64_t pixel_offset, const DibHeader& header,
                             const std::vector<PackedColor>& palette) {
    RgbaCanvas canvas(header.width, header.height);
    const bool four_bits = header.compression == kRunLength4;
    std::uint64_t x = 0;
    std::uint64_t row = 0;
    const auto put = [&](std::uint32_t index) {
        // Jumps and overlong literal runs can carry x past the right edge; such pixels are dropped
        // but still counted, so the position stays where the coding puts it.
        if (x < header.width && row < header.height)
            canvas.set(static_cast<std::uint32_t>(x), canvas_row(header, row),
                       index < palette.size() ? palette[index] : pack_color(0, 0, 0, 255));
        ++x;
    };
    const auto byte_at = [&](std::uint64_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::uint64_t at = pixel_offset;
    // Each step needs two bytes. Data that ends early ends the picture without an error and keeps
    // the pixels decoded so far.
    while (at + 1 < bytes.size() && row < header.height) {
        const unsigned count = byte_at(at);
        const unsigned value = byte_at(at + 1);
        at += 2;
        if (count > 0) {
            // Clipped so that a run is not drawn past the right edge: at x = 250 in a width of
            // 256, a count of 10 draws 6 pixels, and the other 4 are only added to x.
            const unsigned shown = static_cast<unsigned>(
                std::min<std::uint64_t>(count, header.width - std::min<std::uint64_t>(x, header.width)));
            for (unsigned i = 0; i < shown; ++i) put(four_bits ? (i % 2 == 0 ? value >> 4 : value & 0xFu) : value);
            x += count - shown;
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 1 >= bytes.size()) break;
            x += byte_at(at);
            row += byte_at(at + 1);
            at += 2;
        } else {
            const std::uint64_t data_bytes = four_bits ? (value + 1) / 2 : value;
            // Literal data is padded to an even length: 5 four-bit indices take 3 bytes, and the
            // next pair starts after 4. The length test uses the unpadded size, so a missing pad
            // byte at the end is accepted.
            const std::uint64_t padded = (data_bytes + 1) & ~std::uint64_t{1};
            if (at + data_bytes > bytes.size()) break;
            for (unsigned i = 0; i < value; ++i) {
                const unsigned packed = byte_at(at + (four_bits ? i / 2 : i));
                put(four_bits ? (i % 2 == 0 ? packed >> 4 : packed & 0xFu) : packed);
            }
            at += padded;
        }
    }
    return canvas;
}

bool alpha_everywhere_zero(const RgbaCanvas& canvas) {
    const std::uint8_t* pixel = canvas.data();
    for (std::size_t i = 0; i < canvas.pixel_count(); ++i, pixel += 4)
        if (pixel[3] != 0) return false;
    return true;
}

void make_opaque(RgbaCanvas& canvas) {
    std::uint8_t* pixel = canvas.data();
    for (std::size_t i = 0; i < canvas.pixel_count(); ++i, pixel += 4) pixel[3] = 255;
}

// Clears every pixel whose bit is set in the one-bit mask after the rows. A
// file that leaves the mask out keeps its pixels.
void apply_and_mask(RgbaCanvas& canvas, std::string_view bytes, std::uint64_t mask_offset, const DibHeader& header) {
    const std::uint64_t stride = row_stride(header.width, 1);
    if (mask_offset > bytes.size() || stride * header.height > bytes.size() - mask_offset) return;
    const auto* rows = reinterpret_cast<const unsigned char*>(bytes.data()) + mask_offset;
    for (std::uint64_t stored = 0; stored < header.height; ++stored) {
        const unsigned char* mask = rows + stored * stride;
        const std::uint32_t y = canvas_row(header, stored);
        for (std::uint32_t x = 0; x < header.width; ++x)
            if ((mask[x / 8] >> (7 - x % 8)) & 1u) canvas.set(x, y, pack_color(0, 0, 0, 0));
    }
}

}  // namespace

Result<RgbaCanvas> decode_dib(const DibInput& input) {
    TRY_ASSIGN(const DibHeader header, read_header(input.bytes, input.icon_entry));
    TRY_ASSIGN(const std::vector<PackedColor> palette, read_palette(input.bytes, header));
    const std::uint64_t after_palette = header.palette_offset + header.palette_entries * header.palette_entry_size;
    const std::uint64_t pixel_offset = input.pixel_offset.value_or(after_palette);
    if (header.compression == kRunLength8 || header.compression == kRunLength4) {
        if (pixel_offset >= input.bytes.size()) return unexpected(bitmap_failure("truncated pixel data"));
        // Returns before the alpha steps: 4-bit and 8-bit pictures have no alpha field, so
        // make_opaque would fill in the pixels that the coding skipped.
        return decode_run_length(input.bytes, pixel_offset, header, palette);
    }
    TRY_ASSIGN(RgbaCanvas canvas, decode_rows(input.bytes, pixel_offset, header, palette));
    // Only pixels with an alpha field carry alpha; when it is zero everywhere
    // the writer left the field unused, and the picture is opaque (or takes
    // its transparency from the AND mask).
    const bool alpha_used = header.masks.alpha != 0 && !alpha_everywhere_zero(canvas);
    // Must come before the AND mask: it sets alpha to 255 everywhere and would undo the pixels the
    // mask clears.
    if (!alpha_used) make_opaque(canvas);
    if (input.icon_entry && !alpha_used)
        apply_and_mask(canvas, input.bytes, pixel_offset + row_stride(header.width, header.bit_count) * header.height,
                       header);
    return canvas;
}

}  // namespace mirrovane::icon::detail
