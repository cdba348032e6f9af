#pragma once
// The private folder that holds the process-id records. Another user must not
// be able to plant or read records there, so the folder is refused when it is
// a link or belongs to someone else.

#include <filesystem>

#include "core/errors.h"
#include "core/result.h"

namespace mirrovane::platform {

// $XDG_RUNTIME_DIR/mirrovane-runtime when XDG_RUNTIME_DIR is set (absolute),
// else <temp folder>/mirrovane-runtime-<uid>.
std::filesystem::path runtime_records_folder();

enum class MissingFolder { Create, Refuse };

// Succeeds when `folder` is a real folder (not a link) owned by this user,
// creating it with mode 0700 (and its missing parents) when asked to; a
// folder of ours with a wider mode is narrowed to 0700 when creating is allowed.
Expected<void, IoError> check_private_folder(const std::filesystem::path& folder, MissingFolder missing);

}  // namespace mirrovane::platform
