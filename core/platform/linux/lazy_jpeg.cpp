// The libjpeg functions the icon module's decoder calls, loaded on first use.

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "core/platform/linux/lazy_forwarding.h"

// Each forwarder names itself inside MIRROVANE_LAZY, but only to supply a type and a name: the
// call goes to the address found in the library, so nothing recurses. The calls that set up or
// carry on a decode load libjpeg when needed, or end the program.
struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* error) {
    return MIRROVANE_LAZY(Jpeg, jpeg_std_error)(error);
}

// Behind the jpeg_create_decompress macro.
void jpeg_CreateDecompress(j_decompress_ptr info, int version, size_t structure_size) {
    MIRROVANE_LAZY(Jpeg, jpeg_CreateDecompress)(info, version, structure_size);
}

void jpeg_destroy_decompress(j_decompress_ptr info) {
    // Destroying is the one step here that may run with the library unloaded, for instance in a
    // cleanup before any decoding, and then it does nothing.
    if (MIRROVANE_LAZY_LOADED(Jpeg)) MIRROVANE_LAZY(Jpeg, jpeg_destroy_decompress)(info);
}

void jpeg_mem_src(j_decompress_ptr info, const unsigned char* buffer, unsigned long size) {
    MIRROVANE_LAZY(Jpeg, jpeg_mem_src)(info, buffer, size);
}

int jpeg_read_header(j_decompress_ptr info, boolean require_image) {
    return MIRROVANE_LAZY(Jpeg, jpeg_read_header)(info, require_image);
}

boolean jpeg_start_decompress(j_decompress_ptr info) { return MIRROVANE_LAZY(Jpeg, jpeg_start_decompress)(info); }

JDIMENSION jpeg_read_scanlines(j_decompress_ptr info, JSAMPARRAY scanlines, JDIMENSION max_lines) {
    return MIRROVANE_LAZY(Jpeg, jpeg_read_scanlines)(info, scanlines, max_lines);
}

boolean jpeg_finish_decompress(j_decompress_ptr info) { return MIRROVANE_LAZY(Jpeg, jpeg_finish_decompress)(info); }
