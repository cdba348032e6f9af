// The import's check pass over any bytes taken as an in-memory archive: the
// ZIP reader, the entry count, the manifest, every entry name and the size
// cap. It writes nothing. What it accepts keeps its promises: at most 50000
// entries, declared sizes within 8 GiB, and every name made of plain pieces.

#include "core/storage/clone_archive_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirrovane;
    using fuzzing::check;
    const archive::MemoryArchiveBytes bytes(fuzzing::input_text(data, size));
    auto zip = archive::ZipReader::open(bytes);
    if (!zip) return 0;
    auto checked = archive::check_clone_archive(*zip);
    if (!checked) return 0;
    check(checked->entries.size() <= archive::max_entry_count);
    std::uint64_t total = 0;
    for (const archive::ArchiveEntry& entry : checked->entries) {
        check(entry.declared_size <= archive::max_total_declared_size - total);
        total += entry.declared_size;
        auto relative = archive::sanitize_archive_entry_path(entry.name);
        check(relative.has_value());
        for (const auto& piece : *relative)
            check(piece != ".." && piece != "." && piece.native().find(':') == std::string::npos);
    }
    return 0;
}
