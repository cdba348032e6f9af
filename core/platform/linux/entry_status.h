#pragma once
// Shared by the entry reads and the folder handles of the Linux backend: one
// status read that also tells where another mount begins, and the rule for
// the names a folder handle takes. The device number alone misses a bind
// mount of a folder from the same file system, so the kernel's mount-root
// attribute is read as well.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/platform/entries.h"

namespace mirrovane::platform::linux_backend {

// The entry `name` inside the open folder `folder` (AT_FDCWD for a path).
// Without following links, a folder that is a mount root, or that lies on
// another device than `parent_device` when one is given, reads as MountPoint.
Expected<EntryStatus, IoError> entry_status_at(int folder, const char* name, bool follow_links,
                                               std::optional<std::uint64_t> parent_device);

// The status of an open descriptor, and whether it is the root of a mount.
struct DescriptorStatus {
    EntryStatus status;
    bool is_mount_root = false;
};
Expected<DescriptorStatus, IoError> descriptor_status(int descriptor);

// A name for an operation inside one folder must be one plain entry, so that
// no operation can reach outside the folder it is given; the IoError says
// why a name is not.
std::optional<IoError> refuse_entry_name(std::string_view name);

}  // namespace mirrovane::platform::linux_backend
