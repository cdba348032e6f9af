// The libzip functions the archive module calls, loaded on first use. The
// sources tell what they support with the header's command sets, not the
// variadic zip_source_make_command_bitmap, which could not pass its
// arguments on.

#include <zip.h>

#include "core/platform/linux/lazy_forwarding.h"

// Carries the archive module's calls to libzip, for reading entries, writing archives and feeding
// them from sources. The types are libzip's own, so handles, error objects and results pass
// through untouched, and its ownership rules hold for the callers. The calls fall in two groups:
// those that open, read, add or ask load the library when needed, while those that only release or
// clean up first look whether it is loaded. zip_close belongs to the first group, since it writes
// the archive and its result matters.
int zip_close(zip_t* archive) { return MIRROVANE_LAZY(Zip, zip_close)(archive); }

// Drops the archive without writing changes. This is also how the handle is released after
// zip_close has failed, since that leaves it open.
void zip_discard(zip_t* archive) {
    if (MIRROVANE_LAZY_LOADED(Zip)) MIRROVANE_LAZY(Zip, zip_discard)(archive);
}

// Error objects live in the caller's memory, so one may reach its cleanup although no libzip call
// was made.
void zip_error_fini(zip_error_t* error) {
    if (MIRROVANE_LAZY_LOADED(Zip)) MIRROVANE_LAZY(Zip, zip_error_fini)(error);
}

void zip_error_init(zip_error_t* error) { MIRROVANE_LAZY(Zip, zip_error_init)(error); }

void zip_error_init_with_code(zip_error_t* error, int code) {
    MIRROVANE_LAZY(Zip, zip_error_init_with_code)(error, code);
}

void zip_error_set(zip_error_t* error, int zip_code, int system_code) {
    MIRROVANE_LAZY(Zip, zip_error_set)(error, zip_code, system_code);
}

const char* zip_error_strerror(zip_error_t* error) { return MIRROVANE_LAZY(Zip, zip_error_strerror)(error); }

zip_int64_t zip_error_to_data(const zip_error_t* error, void* data, zip_uint64_t length) {
    return MIRROVANE_LAZY(Zip, zip_error_to_data)(error, data, length);
}

int zip_fclose(zip_file_t* file) {
    // Zero is zip_fclose's success value: with no library loaded no file can have been opened, so
    // there is no error to report.
    if (!MIRROVANE_LAZY_LOADED(Zip)) return 0;
    return MIRROVANE_LAZY(Zip, zip_fclose)(file);
}

// On success the archive takes over the source; on failure, a negative result, it stays with the
// caller, who must free it.
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags) {
    return MIRROVANE_LAZY(Zip, zip_file_add)(archive, name, source, flags);
}

int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system,
                                     zip_uint32_t* attributes) {
    return MIRROVANE_LAZY(Zip, zip_file_get_external_attributes)(archive, index, flags, system, attributes);
}

int zip_file_set_mtime(zip_t* archive, zip_uint64_t index, time_t modified, zip_flags_t flags) {
    return MIRROVANE_LAZY(Zip, zip_file_set_mtime)(archive, index, modified, flags);
}

int zip_file_set_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t system,
                                     zip_uint32_t attributes) {
    return MIRROVANE_LAZY(Zip, zip_file_set_external_attributes)(archive, index, flags, system, attributes);
}

const char* zip_file_strerror(zip_file_t* file) { return MIRROVANE_LAZY(Zip, zip_file_strerror)(file); }

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    return MIRROVANE_LAZY(Zip, zip_fopen_index)(archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t length) {
    return MIRROVANE_LAZY(Zip, zip_fread)(file, buffer, length);
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    return MIRROVANE_LAZY(Zip, zip_get_name)(archive, index, flags);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
    return MIRROVANE_LAZY(Zip, zip_get_num_entries)(archive, flags);
}

zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags) {
    return MIRROVANE_LAZY(Zip, zip_name_locate)(archive, name, flags);
}

// As with zip_file_add, the source is taken over only on success; a null result leaves it with the
// caller and the reason in error.
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
    return MIRROVANE_LAZY(Zip, zip_open_from_source)(source, flags, error);
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t level) {
    return MIRROVANE_LAZY(Zip, zip_set_file_compression)(archive, index, method, level);
}

// With a non-zero free_when_done libzip releases data with free, so it must come from malloc;
// otherwise the bytes must outlive the source.
zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t length, int free_when_done) {
    return MIRROVANE_LAZY(Zip, zip_source_buffer)(archive, data, length, free_when_done);
}

// For sources that no archive has taken over; freeing one after a successful zip_file_add would
// release it twice.
void zip_source_free(zip_source_t* source) {
    if (MIRROVANE_LAZY_LOADED(Zip)) MIRROVANE_LAZY(Zip, zip_source_free)(source);
}

zip_source_t* zip_source_function(zip_t* archive, zip_source_callback callback, void* user_data) {
    return MIRROVANE_LAZY(Zip, zip_source_function)(archive, callback, user_data);
}

// Differs from zip_source_function in needing no archive: failures go to the given error object
// instead.
zip_source_t* zip_source_function_create(zip_source_callback callback, void* user_data, zip_error_t* error) {
    return MIRROVANE_LAZY(Zip, zip_source_function_create)(callback, user_data, error);
}

zip_int64_t zip_source_seek_compute_offset(zip_uint64_t offset, zip_uint64_t length, void* data,
                                           zip_uint64_t data_length, zip_error_t* error) {
    return MIRROVANE_LAZY(Zip, zip_source_seek_compute_offset)(offset, length, data, data_length, error);
}

zip_source_t* zip_source_zip(zip_t* archive, zip_t* source_archive, zip_uint64_t source_index, zip_flags_t flags,
                             zip_uint64_t start, zip_int64_t length) {
    return MIRROVANE_LAZY(Zip, zip_source_zip)(archive, source_archive, source_index, flags, start, length);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
    return MIRROVANE_LAZY(Zip, zip_stat_index)(archive, index, flags, stat);
}

void zip_stat_init(zip_stat_t* stat) { MIRROVANE_LAZY(Zip, zip_stat_init)(stat); }

const char* zip_strerror(zip_t* archive) { return MIRROVANE_LAZY(Zip, zip_strerror)(archive); }
