#pragma once
// A clone being made (created, duplicated or imported) stays marked as
// unfinished until the store holds it. The mark is a file in the data root,
// "unfinished-<id>.json", written before anything of the clone is made: it
// names its maker (process id and start time) and the clone's id, name and
// profile folder. A profile folder that is not there yet is built under a name of its
// own beside it (".mirrovane-unfinished-<id>") and renamed into place just
// before the record is stored, once the mark holds the built folder's
// identity. So a maker killed at any moment leaves work that the mark
// accounts for, and whoever makes the next clone, and the window's start,
// removes what a maker that ended before finishing left, and nothing it
// cannot show to be that maker's.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"

namespace mirrovane {

class UnfinishedClone {
public:
    // Marks `clone` (its id, name and profile folder as they will be
    // stored) as being made by this process; `pin` says whether the
    // making may add it to the dock. The data folders must exist.
    static Result<UnfinishedClone> begin(const std::filesystem::path& root, const CloneInstance& clone, bool pin);

    UnfinishedClone(UnfinishedClone&& other) noexcept;
    UnfinishedClone& operator=(UnfinishedClone&&) = delete;
    UnfinishedClone(const UnfinishedClone&) = delete;
    UnfinishedClone& operator=(const UnfinishedClone&) = delete;
    // A making that returns its failure leaves what it made as a failed
    // create does: the built profile goes to its place when that is free,
    // and the mark goes, so nothing later takes it for a killed maker's work.
    ~UnfinishedClone();

    // For a making that takes back all it made when it fails (an import):
    // a failure then only drops the mark, and the built profile stays where
    // it is for the caller to remove.
    void leave_failure_to_caller() { keeps_failure_ = false; }

    // Where the profile is built: the folder of its own beside the profile
    // folder, or the profile folder itself when that was there before.
    const std::filesystem::path& build_folder() const { return build_folder_; }
    bool builds_beside() const { return build_folder_ != profile_folder_; }

    // Notes the built folder's identity in the mark, then gives it the
    // profile folder's name (an error when something took that name
    // meanwhile). Nothing to do when the profile was built in place.
    Result<void> put_profile_in_place();

    // The store holds the clone: the mark goes.
    void finish();

private:
    UnfinishedClone(std::filesystem::path marker, std::filesystem::path profile, std::filesystem::path build,
                    CloneInstance clone, bool pin)
        : marker_(std::move(marker)), profile_folder_(std::move(profile)), build_folder_(std::move(build)),
          clone_(std::move(clone)), pin_(pin) {}

    struct FolderIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t born_seconds = 0;
        std::uint32_t born_nanoseconds = 0;
    };
    Result<void> write_marker(const std::optional<FolderIdentity>& profile) const;

    std::filesystem::path marker_;
    std::filesystem::path profile_folder_;
    std::filesystem::path build_folder_;
    CloneInstance clone_;
    bool pin_ = false;
    bool keeps_failure_ = true;
    bool open_ = true;
};

// Removes the work of every maker that ended before the store held its
// clone: its profile folder where the mark shows it to be the maker's own
// (the folder built beside by its name, the folder in place by its
// identity, and never one that a removal keeps), its icons, the shortcuts,
// dock listing and short temporary folder that are the clone's own, and
// then its mark. A mark whose clone the store holds only goes; one of a
// maker that still runs, or that cannot be read, stays with all its work.
// An error when the data root or the clone list cannot be read; a removal
// that fails keeps its mark for the next time.
Result<void> remove_unfinished_clones(const std::filesystem::path& root);

}  // namespace mirrovane
