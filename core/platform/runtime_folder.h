#pragma once
// The private folders of this user's running clones: the one that holds the
// process-id records, and the one of the short links that hand a clone's
// temporary folder to its program. Another user must not be able to plant or
// read entries there, so a folder is refused when it is a link or belongs to
// someone else.

#include <filesystem>
#include <optional>
#include <string_view>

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

// Programs put their single-instance sockets under their temporary folder,
// and a socket path holds at most 107 bytes, so a clone's temporary folder
// deep inside its profile is handed over through a short link:
// <base>/mv-<uid>/<name>, the base being /tmp. Tests set a base of their own
// (empty restores /tmp).
void set_short_link_base(const std::filesystem::path& base);
std::filesystem::path short_link_folder();

// Makes <short link folder>/<name> a link to `target` (an absolute folder)
// in the private folder (made 0700 when missing), and answers the link's
// path. A link of that name that already points at `target` is kept, one
// that points nowhere any more is replaced; nothing is answered when the
// name is held by a link to another existing folder or by anything else.
// Links there that point nowhere are removed on the way.
Expected<std::optional<std::filesystem::path>, IoError> place_short_link(std::string_view name,
                                                                         const std::filesystem::path& target);

}  // namespace mirrovane::platform
