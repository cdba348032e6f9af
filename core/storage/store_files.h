#pragma once
// The file side of the store: where its files live, reading one as text under
// the missing-file rule, and writing one through its temporary file. What the
// text means is the business of clone_store.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/models/core_error.h"
#include "core/platform/files.h"

namespace mirrovane::store {

inline constexpr std::string_view clones_file_name = "clones.json";
inline constexpr std::string_view groups_file_name = "groups.json";
inline constexpr std::string_view settings_file_name = "settings.json";
inline constexpr std::string_view icons_folder_name = "Icons";
// Guards every change to the store files; it holds no data.
inline constexpr std::string_view lock_file_name = "store.lock";

// Store files hold proxy passwords and environment values.
inline constexpr unsigned store_file_mode = 0600;
inline constexpr unsigned data_root_mode = 0700;

// "<target>.tmp" beside the target: clones.json.tmp and so on.
std::filesystem::path temporary_path(const std::filesystem::path& target);

// The file's whole text, or nothing when the file is not there. Only "not
// found" and "not a directory" count as not there: any other failure (a
// folder in the file's place, a read error) is an IO error, so that a
// transient fault never reads as an empty store that the next save would
// write over. Text that is not UTF-8 is an IO error too.
Result<std::optional<std::string>> read_store_text(const std::filesystem::path& file);
// The same text with the file it was read from kept open, so that a writer
// holding the store's lock can tell whether the file is still the one read,
// unchanged, without reading it again (store_file_unchanged).
struct StoreText {
    std::string text;
    platform::OpenedFile file;
};
Result<std::optional<StoreText>> read_store_text_kept_open(const std::filesystem::path& file);
// Whether `file` still names the file `read` came from, unchanged since it was
// opened (platform::FileVersion); a missing file does not.
Result<bool> store_file_unchanged(const std::filesystem::path& file, const StoreText& read);

// Creates the data root (0700) and its Icons folder, with missing parents.
Result<void> create_data_folders(const std::filesystem::path& root);

// Writes `text` as the store file `name` in `root` through its temporary file
// (written fully, flushed to disk, renamed over the target, folder flushed);
// the file ends up 0600.
Result<void> write_store_text(const std::filesystem::path& root, std::string_view name, std::string_view text);
// The same with the text given in pieces, written one after the other.
Result<void> write_store_text(const std::filesystem::path& root, std::string_view name,
                              std::span<const std::string_view> pieces);

// The same with pieces some of which are ranges of `source`, the store file
// as this process opened and read it, copied as they are, written and synced
// but not yet renamed over the store file: it takes the new text's place
// once put_in_place is called, and is removed if it never is.
Result<platform::PendingReplacement> prepare_store_text(const std::filesystem::path& root, std::string_view name,
                                                        std::span<const platform::FilePiece> pieces,
                                                        const platform::OpenedFile& source);

}  // namespace mirrovane::store
