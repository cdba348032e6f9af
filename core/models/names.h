#pragma once
// The data root, the profile folders and the names derived from a display name.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/models/core_error.h"
#include "core/text/uuid.h"

namespace mirrovane {

// "<local application data>/Mirrovane", falling back to the home folder, then ".".
std::filesystem::path data_root();

// "<home>/MirrovaneData", falling back to ".".
std::filesystem::path default_profiles_root();

// <root>/<sanitized name>-<first 8 id digits>.
std::filesystem::path profile_dir_for_clone(const Uuid& id, std::string_view display_name,
                                            const std::filesystem::path& profiles_root);

// Trims, adds "https://" when no "://" is present, and checks scheme and host.
Result<std::string> normalize_web_url(std::string_view input);

// Trimmed, forbidden characters to "-", white space runs to one space, at most
// 72 scalars; "Cloned App" when empty.
std::string sanitize_display_name(std::string_view input);

// Lower-case ASCII word with single hyphens, at most 36 characters; "clone" when empty.
std::string slugify_name(std::string_view input);

// A path as UTF-8 text for JSON edges (invalid bytes become U+FFFD).
std::string path_to_text(const std::filesystem::path& path);

}  // namespace mirrovane
