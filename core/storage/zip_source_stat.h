#pragma once
// What every ZIP source of the archive code returns for the library's
// ZIP_SOURCE_STAT: the source's size in bytes, nothing more.

#include <zip.h>

#include <cstdint>

namespace mirrovane::archive {

inline zip_int64_t answer_source_stat(void* data, zip_uint64_t length, std::uint64_t size, zip_error_t& error) {
    if (length < sizeof(zip_stat_t)) {
        zip_error_set(&error, ZIP_ER_INVAL, 0);
        return -1;
    }
    auto* stat = static_cast<zip_stat_t*>(data);
    zip_stat_init(stat);
    stat->size = size;
    stat->valid |= ZIP_STAT_SIZE;
    return sizeof(zip_stat_t);
}

}  // namespace mirrovane::archive
