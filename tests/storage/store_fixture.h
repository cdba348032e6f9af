#pragma once
// Small clone and group records for the store tests, and reading the store's
// files back.

#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/settings_records.h"
#include "core/text/uuid.h"

namespace mirrovane::testing {

inline Uuid fixed_id(std::string_view text) { return parse_uuid(text).value(); }

inline CloneInstance sample_clone(std::string name, Uuid id = uuid_v4()) {
    CloneInstance clone;
    clone.id = id;
    clone.name = std::move(name);
    clone.sourceAppName = "Sample";
    clone.sourceAppPath = "/usr/bin/sample";
    clone.sourceAppId = "sample";
    clone.profileDirectoryPath = "/profiles/" + clone.name;
    clone.createdAt = Timestamp{1700000000, 123456700};
    return clone;
}

inline CloneWorkspaceGroup sample_group(std::string name, std::vector<Uuid> members, Uuid id = uuid_v4()) {
    CloneWorkspaceGroup group;
    group.id = id;
    group.name = std::move(name);
    group.colorHex = "#336699";
    group.cloneIds = std::move(members);
    group.createdAt = Timestamp{1700000000, 0};
    return group;
}

// The permission bits of a file or folder.
inline unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

}  // namespace mirrovane::testing
