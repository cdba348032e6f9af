// Any text either parses, and then writes back in both layouts to texts that
// parse to the same value, or fails with a place inside the text. Skipping
// must accept whatever parsing accepts.

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using mirrovane::fuzzing::check;

void check_place(const mirrovane::JsonError& error, std::string_view text) {
    check(error.line >= 1);
    std::size_t line_start = 0;
    for (std::size_t line = 1; line < error.line; ++line) {
        line_start = text.find('\n', line_start);
        check(line_start != std::string_view::npos);
        ++line_start;
    }
    const std::size_t line_end = text.find('\n', line_start);
    const std::size_t length = (line_end == std::string_view::npos ? text.size() : line_end) - line_start;
    // A place at the byte after the line's last one is where the text ended.
    check(error.column <= length + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirrovane::json;
    const std::string_view text = mirrovane::fuzzing::input_text(data, size);

    auto value = parse_value(text);
    {
        Reader reader(text);
        auto skipped = reader.skip_value();
        if (skipped) skipped = reader.finish();
        if (value) check(static_cast<bool>(skipped));
        if (!skipped) check_place(skipped.error(), text);
    }
    if (!value) {
        check_place(value.error(), text);
        return 0;
    }
    for (Layout layout : {Layout::Compact, Layout::Stored}) {
        Writer writer(layout);
        writer.value(*value);
        auto again = parse_value(writer.text());
        check(again && *again == *value);
    }
    return 0;
}
