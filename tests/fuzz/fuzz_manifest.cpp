// An archive manifest read from any text writes back to a text that reads to
// the same manifest, and every refusal carries a place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/storage/clone_archive_manifest.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirrovane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = read_clone_archive_manifest(text);
    if (!manifest) {
        check(manifest.error().line >= 1);
        return 0;
    }
    auto reread = read_clone_archive_manifest(clone_archive_manifest_text(*manifest));
    check(reread && *reread == *manifest);
    return 0;
}
