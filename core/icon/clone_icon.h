#pragma once
// A clone's badged icon: its own picture or a rounded tile with its initials,
// optionally framed by a ring and marked by a badge, written as a 256-pixel PNG
// and as an ICO holding a 128-pixel copy.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/icon/rgba_canvas.h"
#include "core/models/core_error.h"
#include "core/models/enums.h"
#include "core/models/sub_records.h"

namespace mirrovane::icon {

inline constexpr std::uint32_t kIconSize = 256;
inline constexpr std::uint32_t kIcoImageSize = 128;

// The first character of each of the first two words that start with a letter
// or digit, upper-cased with the full mapping ("ß" gives "SS"); "MV" when no
// word does.
std::string clone_icon_initials(std::string_view display_name);

// The finished 256 by 256 picture. An unusable custom picture (missing,
// unreadable, of a type without a reader, too large) silently gives the tile.
RgbaCanvas compose_clone_icon(CloneKind kind, std::string_view display_name, const IconStyleConfig& style);

// Creates the folders of both paths, then writes the PNG and the ICO file.
// Io when a folder cannot be made (nothing written); OperationFailed with
// "Failed to write PNG icon: ..." (then no ICO) or "Failed to write ICO icon: ...".
Result<void> render_clone_icon(CloneKind kind, std::string_view display_name, const IconStyleConfig& style,
                               const std::filesystem::path& png_path, const std::filesystem::path& ico_path);

}  // namespace mirrovane::icon
