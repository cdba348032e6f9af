// The ICU functions of the text and JSON modules (case mapping and character
// properties), loaded on first use. ICU's headers rename each function with
// its version, so these definitions carry the versioned names too.

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include "core/platform/linux/lazy_forwarding.h"

UCaseMap* ucasemap_open(const char* locale, uint32_t options, UErrorCode* status) {
    return MIRROVANE_LAZY(Unicode, ucasemap_open)(locale, options, status);
}

void ucasemap_close(UCaseMap* map) {
    if (MIRROVANE_LAZY_LOADED(Unicode)) MIRROVANE_LAZY(Unicode, ucasemap_close)(map);
}

int32_t ucasemap_utf8ToLower(const UCaseMap* map, char* destination, int32_t capacity, const char* source,
                             int32_t length, UErrorCode* status) {
    return MIRROVANE_LAZY(Unicode, ucasemap_utf8ToLower)(map, destination, capacity, source, length, status);
}

int32_t ucasemap_utf8ToUpper(const UCaseMap* map, char* destination, int32_t capacity, const char* source,
                             int32_t length, UErrorCode* status) {
    return MIRROVANE_LAZY(Unicode, ucasemap_utf8ToUpper)(map, destination, capacity, source, length, status);
}

UBool u_hasBinaryProperty(UChar32 scalar, UProperty property) {
    return MIRROVANE_LAZY(Unicode, u_hasBinaryProperty)(scalar, property);
}

int8_t u_charType(UChar32 scalar) { return MIRROVANE_LAZY(Unicode, u_charType)(scalar); }
