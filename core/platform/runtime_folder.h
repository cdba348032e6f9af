#pragma once
// The private folders of this user's running clones: the one that holds the
// process-id records, and the one of the short temporary folders handed to
// clones' programs. Another user must not be able to plant or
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
// and a socket path holds at most 107 bytes, so a clone's program gets a
// short temporary folder of the clone's own: <base>/mv-<uid>/<name>, the base
// being /tmp. It is a real folder, not a link to one deeper down, because
// some programs (Qt's) resolve links in TMPDIR before naming their socket.
// Tests set a base of their own (empty restores /tmp).
void set_short_temp_base(const std::filesystem::path& base);
std::filesystem::path short_temp_parent();

// The short temporary folder `name` of `owner` (a clone's id) inside the
// private parent (made 0700 when missing; refused when it is a link or
// another user's): made 0700 and claimed for the owner when the name is
// free, kept when it is the owner's already, and its path answered. Which
// owner a name belongs to is kept in a claim file beside the folder, out of
// the program's reach. Nothing is answered when the name is another
// owner's, or when anything but a folder of ours stands at it.
Expected<std::optional<std::filesystem::path>, IoError> claim_short_temp_folder(std::string_view name,
                                                                                std::string_view owner);

// The path of `name` while it is claimed for `owner` (whatever stands there
// now); nothing when it is not, or the parent is missing or unusable.
std::optional<std::filesystem::path> find_short_temp_folder(std::string_view name, std::string_view owner);

// Gives up the owner's claim on `name` once its folder is gone (an error
// while anything still stands there), so another owner may take the name.
Expected<void, IoError> release_short_temp_name(std::string_view name, std::string_view owner);

}  // namespace mirrovane::platform
