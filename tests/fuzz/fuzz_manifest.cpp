// An archive manifest read from any text writes back to a text that reads to
// the same manifest, and every refusal carries a place.

#include "core/storage/clone_archive_manifest.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirrovane;
    using fuzzing::check;
    const std::string_view text = fuzzing::input_text(data, size);
    auto manifest = read_clone_archive_manifest(text);
    if (!manifest) {
        check(manifest.error().line >= 1);
        return 0;
    }
    auto reread = read_clone_archive_manifest(clone_archive_manifest_text(*manifest));
    check(reread && *reread == *manifest);
    return 0;
}
