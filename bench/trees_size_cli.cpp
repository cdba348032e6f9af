// One storage breakdown per process, for bench/compare-trees.sh to time
// against `du -sb`: prints the profile's bytes and files. Kept apart from
// bench_trees so that its start costs no more than the count needs (no
// benchmark library, and only the objects the count uses).
//   trees_size_cli PROFILE

#include <cstdio>

#include "core/launcher/profile_trees.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trees_size_cli PROFILE\n");
        return 2;
    }
    mirrovane::CloneInstance clone;
    clone.profileDirectoryPath = argv[1];
    const mirrovane::StorageBreakdown breakdown = mirrovane::launcher::storage_breakdown(clone);
    std::printf("%llu\t%llu\n", static_cast<unsigned long long>(breakdown.profileDataBytes),
                static_cast<unsigned long long>(breakdown.profileFileCount));
    return breakdown.profileExists ? 0 : 1;
}
