/*
 * Moves store files between disk and memory as text, turning platform errors into CoreError. Both
 * reads go through read_store_text_kept_open, whose open file later lets store_file_unchanged
 * compare versions. Both write_store_text forms end in one replace_file call, while
 * prepare_store_text leaves the final step to its caller. Nothing here takes the store's lock;
 * that is up to the callers.
 */
#include "core/storage/store_files.h"

#include "core/platform/files.h"
#include "core/text/unicode.h"

namespace mirrovane::store {

namespace fs = std::filesystem;

// The suffix is added to the whole name, keeping ".json". The name is the same for every writer,
// so two writes of one file must not overlap.
fs::path temporary_path(const fs::path& target) {
    fs::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

Result<std::optional<StoreText>> read_store_text_kept_open(const fs::path& file) {
    auto opened = platform::open_for_reading(file);
    if (!opened) {
        // Success with an empty optional: callers check for an error first, then for absence.
        if (platform::is_missing(opened.error())) return std::optional<StoreText>();
        return unexpected(CoreError(std::move(opened).error()));
    }
    // Read through the open file, not the path, so the text and the version kept with it belong to
    // the same file even if the path is replaced meanwhile.
    auto content = platform::read_to_end(*opened);
    if (!content) return unexpected(CoreError(std::move(content).error()));
    if (!text::is_valid_utf8(*content)) return unexpected(CoreError::io_text("stream did not contain valid UTF-8"));
    return std::optional<StoreText>(StoreText{std::move(content).value(), std::move(opened).value()});
}

Result<std::optional<std::string>> read_store_text(const fs::path& file) {
    TRY_ASSIGN(std::optional<StoreText> read, read_store_text_kept_open(file));
    if (!read) return std::optional<std::string>();
    return std::optional<std::string>(std::move(read->text));
}

Result<bool> store_file_unchanged(const fs::path& file, const StoreText& read) {
    auto version = platform::file_version(file);
    if (!version) {
        if (platform::is_missing(version.error())) return false;
        return unexpected(CoreError(std::move(version).error()));
    }
    // The version dates from the opening, before the text was read, so a change made during the
    // read counts too.
    return *version == read.file.version_when_opened();
}

// Runs before each locking and each save, so folders that already exist must count as success.
Result<void> create_data_folders(const fs::path& root) {
    if (auto made = platform::create_directories(root, data_root_mode); !made)
        return unexpected(CoreError(std::move(made).error()));
    if (auto made = platform::create_directories(root / icons_folder_name, data_root_mode); !made)
        return unexpected(CoreError(std::move(made).error()));
    return {};
}

Result<void> write_store_text(const fs::path& root, std::string_view name, std::string_view text) {
    // The span points at the parameter `text`, which outlives the call.
    return write_store_text(root, name, std::span<const std::string_view>(&text, 1));
}

Result<void> write_store_text(const fs::path& root, std::string_view name, std::span<const std::string_view> pieces) {
    const fs::path target = root / name;
    if (auto written = platform::replace_file(target, pieces, store_file_mode, temporary_path(target)); !written)
        return unexpected(CoreError(std::move(written).error()));
    return {};
}

Result<platform::PendingReplacement> prepare_store_text(const fs::path& root, std::string_view name,
                                                        std::span<const platform::FilePiece> pieces,
                                                        const platform::OpenedFile& source) {
    const fs::path target = root / name;
    auto prepared = platform::prepare_replacement(target, pieces, source, store_file_mode, temporary_path(target));
    if (!prepared) return unexpected(CoreError(std::move(prepared).error()));
    return std::move(prepared).value();
}

}  // namespace mirrovane::store
