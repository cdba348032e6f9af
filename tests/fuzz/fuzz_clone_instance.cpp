// A clone record read from any text writes back to a text that reads to the
// same record, and the value reader agrees with the text reader on every text
// both can take whole.

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/clone_instance_json.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirrovane;
    using fuzzing::check;
    const std::string_view text = fuzzing::input_text(data, size);

    json::Reader reader(text);
    auto clone = clone_instance_from_json(reader);
    if (!clone) {
        check(clone.error().line >= 1);
        return 0;
    }
    for (json::Layout layout : {json::Layout::Stored, json::Layout::Compact}) {
        json::Writer writer(layout);
        clone_instance_to_json(*clone, writer);
        json::Reader again(writer.text());
        auto reread = clone_instance_from_json(again);
        check(reread && *reread == *clone && again.finish());
    }
    if (!reader.finish()) return 0;
    // Members the text reader skipped are only checked for form, so the whole
    // parse may still refuse the text (a number out of range, bad UTF-8).
    auto value = json::parse_value(text);
    if (!value) return 0;
    auto from_value = clone_instance_from_value(*value);
    check(from_value && *from_value == *clone);
    return 0;
}
