/*
 * Draws a clone's icon on a square canvas and stores it as a PNG and an ICO file.
 * render_clone_icon prepares the folders, clears what killed writers left, composes one canvas and
 * sends it through write_icon_file twice. compose_clone_icon starts from the custom picture or,
 * failing that, from a tile with the name's initials, then draws the ring and last the badge, so
 * the badge lies on top where they meet. The drawing functions change the canvas they are handed
 * and work at fixed pixel positions, so a custom picture is resized before anything is drawn on
 * it.
 */
#include "core/icon/clone_icon.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/icon/hex_color.h"
#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"
#include "core/icon/picture_reader.h"
#include "core/icon/pixel_font.h"
#include "core/platform/files.h"
#include "core/platform/platform.h"
#include "core/text/unicode.h"

namespace mirrovane::icon {

namespace {

constexpr float kWidth = static_cast<float>(kIconSize);

constexpr PackedColor kWhite = pack_color(0xFF, 0xFF, 0xFF, 255);
constexpr PackedColor kInitialsFill = pack_color(0xF4, 0xF8, 0xFF, 255);
constexpr PackedColor kInitialsOutline = pack_color(0x08, 0x10, 0x24, 180);
constexpr PackedColor kBannerOutline = pack_color(0x00, 0x00, 0x00, 140);
constexpr std::int32_t kInitialsCentreRow = 114;
constexpr std::uint32_t kInitialsScale = 9;

// The tile: rows and columns 12 to 244, corners cut as quarter circles of
// radius 56.32 around these centres.
constexpr std::uint32_t kTileFirst = 12;
constexpr std::uint32_t kTileLast = 244;
constexpr float kTileArcLow = 68.32f;
constexpr float kTileArcHigh = 187.68f;
constexpr float kTileArcRadiusSquared = 3171.9424f;

constexpr PackedColor tile_base_color(CloneKind kind) {
    return kind == CloneKind::WebApp ? pack_color(0x10, 0x26, 0x48, 255) : pack_color(0x12, 0x20, 0x44, 255);
}

// Clamped first because converting a float outside the byte's range is undefined; the fraction is
// cut off, not rounded.
std::uint8_t channel_byte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

// How far a coordinate lies outside the span between two arc centres.
float outside_span(float coordinate, float low, float high) {
    // Zero between the centres, so straight edges add nothing to a corner's distance. For the
    // tile's centres 68.32 and 187.68, coordinate 20 gives 48.32, 100 gives 0 and 200 gives 12.32.
    return std::max({low - coordinate, 0.0f, coordinate - high});
}

// Lighter toward the badge colour at the top, darker at the bottom.
PackedColor tile_row_color(std::uint32_t y, PackedColor base, PackedColor badge) {
    // The badge colour's share falls from about 0.49 on row 12 to about 0.29 on row 244; the base
    // colour makes up the rest.
    const float t = (static_cast<float>(y) * (-1.0f / 256.0f) + 1.0f) * 0.22f + 0.28f;
    const auto mix = [t](std::uint8_t badge_channel, std::uint8_t base_channel) {
        return channel_byte(t * static_cast<float>(badge_channel) + static_cast<float>(base_channel) * (1.0f - t));
    };
    return pack_color(mix(red_of(badge), red_of(base)), mix(green_of(badge), green_of(base)),
                      mix(blue_of(badge), blue_of(base)), 255);
}

void draw_tile(RgbaCanvas& canvas, CloneKind kind, PackedColor badge) {
    for (std::uint32_t y = kTileFirst; y <= kTileLast; ++y) {
        const PackedColor color = tile_row_color(y, tile_base_color(kind), badge);
        const float dy = outside_span(static_cast<float>(y), kTileArcLow, kTileArcHigh);
        for (std::uint32_t x = kTileFirst; x <= kTileLast; ++x) {
            const float dx = outside_span(static_cast<float>(x), kTileArcLow, kTileArcHigh);
            // Squared distances spare a square root. Pixel (20, 20) gives 2 * 48.32² = 4669.6,
            // beyond 3171.9, and is left as it was; (20, 100) gives 2334.8 and is painted.
            if (dx * dx + dy * dy <= kTileArcRadiusSquared) canvas.set(x, y, color);
        }
    }
}

RgbaCanvas initials_tile(CloneKind kind, std::string_view display_name, PackedColor badge) {
    RgbaCanvas canvas(kIconSize, kIconSize);
    draw_tile(canvas, kind, badge);
    draw_outlined_text(canvas, clone_icon_initials(display_name), kInitialsCentreRow, kInitialsScale, kInitialsFill,
                       kInitialsOutline);
    return canvas;
}

// The custom picture when one is set, names an existing entry and decodes.
std::optional<RgbaCanvas> custom_picture(const IconStyleConfig& style) {
    if (!style.customIconImagePath || style.customIconImagePath->empty()) return std::nullopt;
    auto picture = read_picture_resized(*style.customIconImagePath, kIconSize, kIconSize);
    // A picture that cannot be read is not reported as an error: compose_clone_icon draws the
    // initials tile instead.
    if (!picture) return std::nullopt;
    return std::move(picture).value();
}

// Inside a square from `inset` to W - inset with corners of `radius`.
bool inside_rounded_square(float x, float y, float inset, float radius) {
    if (x < inset || x > kWidth - inset || y < inset || y > kWidth - inset) return false;
    // The arc centres lie `radius` inside each edge. `low` must not pass `high`, so the radius may
    // be at most half the inset square's side.
    const float low = inset + radius;
    const float high = kWidth - inset - radius;
    const float ox = outside_span(x, low, high);
    const float oy = outside_span(y, low, high);
    return ox * ox + oy * oy <= radius * radius;
}

void draw_ring(RgbaCanvas& canvas, PackedColor badge) {
    const float outer_radius = 0.23f * kWidth;
    // The inner square is inset 10 pixels further, so a radius smaller by 10 puts both arcs on the
    // same centres and keeps the band equally thick round the corners. The floor of 4 matters only
    // for an icon less than about 61 pixels wide.
    const float inner_radius = std::max(outer_radius - 10.0f, 4.0f);
    for (std::uint32_t y = 0; y < canvas.height(); ++y)
        for (std::uint32_t x = 0; x < canvas.width(); ++x) {
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            if (inside_rounded_square(fx, fy, 10.0f, outer_radius) &&
                !inside_rounded_square(fx, fy, 20.0f, inner_radius))
                canvas.set(x, y, with_alpha(badge, 255));
        }
}

// Sizes and positions below are 64-bit: a long label makes the text width
// large enough to wrap 32 bits.
std::uint32_t label_scale(BadgeStyle style, std::int64_t length) {
    // The scale drops as labels grow, to hold the width down: with 6 * scale * length - scale, an
    // outlined label of 3 characters at scale 5 is 85 pixels wide, 6 at scale 4 are 140, and 7 at
    // scale 3 are 123.
    switch (style) {
        case BadgeStyle::OutlinedLabel: return length <= 3 ? 5 : length <= 6 ? 4 : 3;
        case BadgeStyle::BottomBanner: return length <= 5 ? 4 : 3;
        // Serves both pill styles. RingOnly and None also get a value here, but draw_badge draws
        // nothing with it.
        default: return length <= 3 ? 4 : 3;
    }
}

// The centre row from the style's position, kept between 0.12 and 0.9 of the
// height. A position that is not a number takes the lower bound.
std::int32_t label_centre_row(float position) {
    // std::clamp would hand a NaN back unchanged, and converting that to an integer is undefined,
    // so it is caught first.
    const float kept = std::isnan(position) ? 0.12f : std::clamp(position, 0.12f, 0.9f);
    return static_cast<std::int32_t>(kept * kWidth);
}

// Draws a filled pill whose right end stays at column 246 while its left end moves with the text.
// Three characters at scale 4 give a text width of 68, a pill of 98 by 50 and a left edge at 148;
// the text then starts at 148 + 49 - 34 = 163, which leaves 15 pixels on either side.
void draw_pill(RgbaCanvas& canvas, std::string_view label, std::int64_t length, std::uint32_t scale, bool at_top,
               PackedColor badge) {
    const std::int64_t s = scale;
    // A character advances by 6 * s, and the gap of one s after the last is taken off.
    const std::int64_t text_width = 6 * s * length - s;
    // The cap keeps the left edge at column 14 or more. At scale 3 it takes effect from 12
    // characters, where 213 + 30 would be 243.
    const std::int64_t pill_width = std::min<std::int64_t>(text_width + 30, 232);
    const std::int64_t pill_height = 7 * s + 22;
    const std::int64_t left = 246 - pill_width;
    // The lower pill ends at 244 whatever the scale, since 222 - 7 * s plus the height 7 * s + 22
    // cancels s.
    const std::int64_t top = at_top ? 12 : 222 - 7 * s;
    const float radius = 0.45f * static_cast<float>(pill_height);
    const PackedColor fill = with_alpha(badge, 245);
    // Rows are held within the canvas because blend takes unsigned coordinates, where a negative
    // row would wrap to a huge one.
    const std::int64_t first_row = std::max<std::int64_t>(top, 0);
    const std::int64_t end_row = std::min<std::int64_t>(top + pill_height, canvas.height());
    for (std::int64_t y = first_row; y < end_row; ++y)
        for (std::int64_t x = left; x < 246; ++x) {
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            // The same corner test as the tile's, with the arc centres moved in from the pill's
            // own edges.
            const float dx = std::max({static_cast<float>(left) + radius - fx, 0.0f, fx - (246.0f - radius)});
            const float dy = std::max(
                {static_cast<float>(top) + radius - fy, 0.0f, fy - (static_cast<float>(top + pill_height) - radius)});
            if (dx * dx + dy * dy <= radius * radius)
                canvas.blend(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), fill);
        }
    draw_pixel_text_at(canvas, label, left + pill_width / 2 - text_width / 2, top + pill_height / 2 - 7 * s / 2, scale,
                       kWhite);
}

void draw_banner(RgbaCanvas& canvas, std::string_view label, std::uint32_t scale, PackedColor badge) {
    const PackedColor fill = with_alpha(badge, 238);
    // The band covers rows 178 to 237, so its middle is 207.5 and the label is centred on row 208.
    // Blending at alpha 238 lets a little of the icon show through.
    for (std::uint32_t y = 178; y <= 237; ++y)
        for (std::uint32_t x = 18; x <= 237; ++x) canvas.blend(x, y, fill);
    draw_outlined_text(canvas, label, 208, scale, kWhite, kBannerOutline);
}

void draw_badge(RgbaCanvas& canvas, const IconStyleConfig& style, PackedColor badge) {
    const std::string_view label = text::trim(style.badgeText);
    // A label of white space alone draws no badge, whatever the style; the ring is drawn
    // separately and does not depend on it.
    if (label.empty()) return;
    const auto length = static_cast<std::int64_t>(pixel_text_length(label));
    const std::uint32_t scale = label_scale(style.badgeStyle, length);
    switch (style.badgeStyle) {
        case BadgeStyle::OutlinedLabel:
            draw_outlined_text(canvas, label, label_centre_row(style.labelPositionY), scale,
                               parse_hex_color(style.labelTextColorHex), parse_hex_color(style.labelOutlineColorHex));
            break;
        case BadgeStyle::CornerPill: draw_pill(canvas, label, length, scale, false, badge); break;
        case BadgeStyle::TopRightTag: draw_pill(canvas, label, length, scale, true, badge); break;
        case BadgeStyle::BottomBanner: draw_banner(canvas, label, scale, badge); break;
        case BadgeStyle::RingOnly:
        case BadgeStyle::None: break;
    }
}

Result<void> create_parent_folder(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    // A bare file name has no parent part and goes into the current folder, so there is nothing to
    // create.
    if (folder.empty()) return {};
    auto made = platform::create_directories(folder);
    if (!made) return unexpected(CoreError(std::move(made).error()));
    return {};
}

// A name of its own for the temporary file, so two programs rendering the same
// icon at once never write into each other's.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    // Staying in the target's folder keeps the temporary on the same file system, which renaming
    // it over the target needs. The name's shape must keep matching is_icon_temporary_name, or
    // leftovers are never cleared.
    std::filesystem::path temporary = target;
    temporary += "." + platform::random_hex_digits(12) + ".tmp";
    return temporary;
}

// True for a name temporary_beside gives: "<name>.png.<12 hex>.tmp" or the
// same with ".ico".
bool is_icon_temporary_name(std::string_view name) {
    // Checked from the end inward: "a.png.0123456789ab.tmp" loses ".tmp", then its 12 hex digits,
    // and "a.png." remains. The strict shape matters because a match makes a file eligible for
    // deletion.
    constexpr std::string_view tail = ".tmp";
    constexpr std::size_t random_length = 12;
    if (!name.ends_with(tail)) return false;
    name.remove_suffix(tail.size());
    // Also keeps the subtraction below from wrapping on a short name.
    if (name.size() < random_length + 1) return false;
    const std::string_view random = name.substr(name.size() - random_length);
    if (!std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    name.remove_suffix(random_length);
    return name.ends_with(".png.") || name.ends_with(".ico.");
}

// A writer renames its temporary within moments; one older than this was left
// by a writer that was killed, while a younger one may belong to a writer at
// work in another process and stays.
constexpr std::chrono::minutes stale_icon_temporary_age{2};

// Best effort: a temporary that cannot be listed or removed now is tried again
// by the next write.
void remove_stale_icon_temporaries(const std::filesystem::path& folder) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!is_icon_temporary_name(entry->path().filename().native())) continue;
        // Kept apart from `error`, which the loop's condition reads, so trouble with one entry
        // skips that entry and does not end the pass.
        std::error_code entry_error;
        if (!entry->is_regular_file(entry_error) || entry_error) continue;
        const auto written = entry->last_write_time(entry_error);
        // A write time in the future gives a negative age, which counts as young, so that file
        // stays.
        if (entry_error || now - written < stale_icon_temporary_age) continue;
        std::filesystem::remove(entry->path(), entry_error);
    }
}

// Takes the encoder's result as it comes, so a failed encoding and a failed write are both
// reported under the caller's prefix, and nothing is written when encoding failed.
Result<void> write_icon_file(const std::filesystem::path& path, const Result<std::string>& encoded,
                             std::string_view failure_prefix) {
    if (!encoded) return unexpected(CoreError::operation_failed(std::string(failure_prefix) + encoded.error().text));
    auto written = platform::replace_file(path, *encoded, 0644, temporary_beside(path));
    if (!written)
        return unexpected(
            CoreError::operation_failed(std::string(failure_prefix) + io_error_description(written.error())));
    return {};
}

// The ICO holds a single image, a smaller copy of the canvas stored as PNG data.
Result<std::string> encode_ico_image(const RgbaCanvas& canvas) {
    const RgbaCanvas small = resize_lanczos3(canvas, kIcoImageSize, kIcoImageSize);
    TRY_ASSIGN(const std::string png, encode_png(small));
    return encode_ico(png, kIcoImageSize, kIcoImageSize);
}

}  // namespace

std::string clone_icon_initials(std::string_view display_name) {
    std::string retained;
    int count = 0;
    for (const std::string_view word : text::split_white_space(display_name)) {
        const std::u32string first = text::decode_utf8(text::take_scalars(word, 1));
        // A word is judged by its first character alone: "(old) work mail" skips "(old)" and gives
        // "WM". A name with no usable word gives "MV".
        if (first.empty() || !(text::is_alphabetic(first[0]) || text::is_numeric(first[0]))) continue;
        text::append_utf8(retained, first[0]);
        if (++count == 2) break;
    }
    if (count == 0) return "MV";
    return text::to_upper(retained);
}

RgbaCanvas compose_clone_icon(CloneKind kind, std::string_view display_name, const IconStyleConfig& style) {
    // One colour serves the tile's tint, the ring, and the fill of pills and banner; an outlined
    // label brings its own two colours.
    const PackedColor badge = parse_hex_color(style.badgeColorHex);
    std::optional<RgbaCanvas> picture = custom_picture(style);
    RgbaCanvas canvas = picture ? std::move(*picture) : initials_tile(kind, display_name, badge);
    if (style.badgeStyle == BadgeStyle::RingOnly || style.showRing) draw_ring(canvas, badge);
    draw_badge(canvas, style, badge);
    return canvas;
}

Result<void> render_clone_icon(CloneKind kind, std::string_view display_name, const IconStyleConfig& style,
                               const std::filesystem::path& png_path, const std::filesystem::path& ico_path) {
    TRY(create_parent_folder(png_path));
    TRY(create_parent_folder(ico_path));
    remove_stale_icon_temporaries(png_path.parent_path());
    // Skipped for a shared folder, which the line above has already gone through.
    if (ico_path.parent_path() != png_path.parent_path()) remove_stale_icon_temporaries(ico_path.parent_path());
    // Composed once, so both files show the same picture. The PNG is replaced first; if the ICO
    // then fails, the new PNG stays and the error is returned.
    const RgbaCanvas canvas = compose_clone_icon(kind, display_name, style);
    TRY(write_icon_file(png_path, encode_png(canvas), "Failed to write PNG icon: "));
    TRY(write_icon_file(ico_path, encode_ico_image(canvas), "Failed to write ICO icon: "));
    return {};
}

}  // namespace mirrovane::icon
