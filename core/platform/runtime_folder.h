#pragma once
// The private folders of this user's running clones: the one that holds the
// process-id records, and the one of the short temporary folders handed to
// clones' programs. Another user must not be able to plant or
// read entries there, so a folder is refused when it is a link or belongs to
// someone else.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"

namespace mirrovane::platform {

// $XDG_RUNTIME_DIR/mirrovane-runtime when XDG_RUNTIME_DIR is set (absolute),
// else <cache folder>/mirrovane-runtime: $XDG_CACHE_HOME when absolute, else
// ~/.cache. Never a fixed name in the shared /tmp, which another user could
// make first: the user's own cache folder is per user and per machine, as the
// records are, and nobody else can make a folder there.
std::filesystem::path runtime_records_folder();

enum class MissingFolder { Create, Refuse };

// Succeeds when `folder` is a real folder (not a link) owned by this user,
// creating it with mode 0700 (and its missing parents) when asked to; when
// creating is allowed, a folder of ours with a wider mode is narrowed to 0700
// and one this user cannot write in is refused. A refusal's text says why
// ("it is a link", "it belongs to another user", or the system's reason)
// without naming the folder.
Expected<void, IoError> check_or_make_private_folder(const std::filesystem::path& folder, MissingFolder missing);

// Programs put their single-instance sockets under their temporary folder,
// and a socket path holds at most 107 bytes, so a clone's program gets a
// short temporary folder of the clone's own: <base>/mv-<uid>/<name>, the base
// being /tmp. It is a real folder, not a link to one deeper down, because
// some programs (Qt's) resolve links in TMPDIR before naming their socket.
// When <base>/mv-<uid> is not this user's private folder (another user made
// it first, or put a link there), the names live in a private folder made
// afresh under an unpredictable name, <base>/mv-<uid>-XXXXXX, remembered in a
// file beside the process records so that later launches, the wipes and the
// cleaning find the same one. Tests set a base of their own
// (platform_testing.h).

// The clone's short temporary folder, `names` being the names it may have in
// the order they are tried and `owner` the clone's id: the folder at the
// first name already claimed for the owner (a running program keeps the
// folder it was handed even when a shorter name has come free since), else
// the first free name, claimed for the owner. A folder is made 0700 when
// missing and returned only while it is a real folder of ours. Which owner a
// name belongs to is kept in a claim file beside the folder, out of the
// program's reach. Nothing is returned when every name is another owner's or
// taken by something else.
Expected<std::optional<std::filesystem::path>, IoError> claim_short_temp_folder(std::span<const std::string> names,
                                                                                std::string_view owner);

// The names among `names` claimed for `owner`, with their paths (whatever
// stands there now), in the order of `names`; nothing when the folders'
// folder is missing or unusable.
struct ShortTempFolder {
    std::string name;
    std::filesystem::path path;
};
std::vector<ShortTempFolder> find_short_temp_folders(std::span<const std::string> names, std::string_view owner);

// Gives up the owner's claim on `name` once its folder is gone (an error
// while anything still stands there), so another owner may take the name.
Expected<void, IoError> release_short_temp_name(std::string_view name, std::string_view owner);

}  // namespace mirrovane::platform
