// The libpng functions (its simplified interface) the icon module calls,
// loaded on first use.

#include <png.h>

#include "core/platform/linux/lazy_forwarding.h"

// Passes the reading and writing of PNG pictures in memory on to libpng. A read takes two calls on
// the same png_image: the first reads the header, the second writes the pixels into the caller's
// buffer. png_image_free gives up a read that stops between them.
int png_image_begin_read_from_memory(png_imagep image, png_const_voidp memory, size_t size) {
    return MIRROVANE_LAZY(Png, png_image_begin_read_from_memory)(image, memory, size);
}

int png_image_finish_read(png_imagep image, png_const_colorp background, void* buffer, png_int_32 row_stride,
                          void* colormap) {
    return MIRROVANE_LAZY(Png, png_image_finish_read)(image, background, buffer, row_stride, colormap);
}

void png_image_free(png_imagep image) {
    // A png_image that never reached libpng holds nothing to free, so cleanup does not load the
    // library.
    if (MIRROVANE_LAZY_LOADED(Png)) MIRROVANE_LAZY(Png, png_image_free)(image);
}

int png_image_write_to_memory(png_imagep image, void* memory, png_alloc_size_t* PNG_RESTRICT memory_bytes,
                              int convert_to_8_bit, const void* buffer, png_int_32 row_stride, const void* colormap) {
    return MIRROVANE_LAZY(Png, png_image_write_to_memory)(image, memory, memory_bytes, convert_to_8_bit, buffer,
                                                          row_stride, colormap);
}
