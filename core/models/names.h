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

// <root>/<sanitized name>-<first 8 id digits>, the name cut as for every
// file name made from a display name.
std::filesystem::path profile_dir_for_clone(const Uuid& id, std::string_view display_name,
                                            const std::filesystem::path& profiles_root);

// Trims, adds "https://" when no "://" is present, and checks scheme and host.
Result<std::string> normalize_web_url(std::string_view input);

// Trimmed, forbidden characters to "-", white space runs to one space, at most
// 72 scalars; "Cloned App" when empty.
std::string sanitize_display_name(std::string_view input);

// A file or folder name made from a display name: the clean name, cut at a
// scalar boundary so that with `suffix` after it the name fits the 255 bytes
// a file name may hold (a Linux file name counts bytes, a Windows one UTF-16
// units, of which 255 bytes of UTF-8 never need more). The clean name itself,
// which a clone stores, stays as long as it is.
std::string file_name_from_display_name(std::string_view display_name, std::string_view suffix);

// Lower-case ASCII word with single hyphens, at most 36 characters; "clone" when empty.
std::string slugify_name(std::string_view input);

// A path as UTF-8 text for JSON edges (invalid bytes become U+FFFD).
std::string path_to_text(const std::filesystem::path& path);

}  // namespace mirrovane
