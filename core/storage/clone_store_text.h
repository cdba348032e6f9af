#pragma once
// clones.json read and changed as text, for the one-shot launch of a large
// store. A file in exactly the layout this program writes (the stored layout,
// every record with the writer's keys in the writer's order, every string and
// number in the writer's form) is found in one pass without building the
// list: the launched clone's record is read alone, and a launch rewrites only
// its last two members, copying every other byte. For such a file the result
// is, byte for byte, what a full load, change and save would write. Any other
// text answers nothing here, and the caller takes the full way.
//
// The scan checks every byte's form and every member's kind, and the written
// form of ids and times; the record at hand is read whole. What it leaves
// to that read is the meaning of the other records' values (an enum's name,
// a number's range), which only a hand edit in this very layout could break.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane::store {

// Where the first record with an id lies in a list in the program's layout.
struct StoredCloneLocation {
    std::size_t record_begin = 0;  // its '{'
    std::size_t record_end = 0;    // one past its '}'
    // The text from the value of "lastLaunchedAt" to the end of the value of
    // "launchCount", the two members a launch changes.
    std::size_t launch_fields_begin = 0;
    std::size_t launch_fields_end = 0;
    std::uint64_t launch_count = 0;

    bool operator==(const StoredCloneLocation&) const = default;
};

// What a scan of the text found: whether it is in the program's layout, and
// where the first record with the id is (nothing when no record has it).
struct StoredCloneScan {
    bool in_stored_layout = false;
    std::optional<StoredCloneLocation> location;
};

StoredCloneScan scan_stored_clones(std::string_view text, const Uuid& id);

// The same scan over a file read a piece at a time through `read` (the bytes
// it put in the span, 0 at the end), so that a large list is never held
// whole: the same answer as scan_stored_clones over the file's text, with the
// located record's own text. Text that is not UTF-8 is in no layout, here as
// in the whole scan. `read` is called on the calling thread alone; the pieces
// of a large file are scanned by a few threads of their own meanwhile.
struct StreamedCloneScan {
    bool in_stored_layout = false;
    std::optional<StoredCloneLocation> location;
    std::string record;
    std::uint64_t size = 0;  // the bytes read
};
Result<StreamedCloneScan> scan_stored_clones_streamed(const std::function<Result<std::size_t>(std::span<char>)>& read,
                                                      const Uuid& id);

// A first look for the record with `id` in a file that may be in the
// program's layout, read through `read_at` (the bytes it put in the span from
// the offset, 0 at the end) only as far as that record's end: the first
// record that opens with that id at the list's own depth, with its own text
// and where a scan would locate it, and `size` as the file's. It checks only
// that record's layout, so the scan must still confirm it before anything
// relies on it; nothing when no record opens so or that record is not in the
// layout.
Result<std::optional<StreamedCloneScan>> glimpse_stored_clone(
    const std::function<Result<std::size_t>(std::span<char>, std::uint64_t)>& read_at, std::uint64_t size,
    const Uuid& id);

// The first record with `id` read alone; nothing when the text is not in the
// program's layout, holds no such record, or the record does not read.
std::optional<CloneInstance> find_stored_clone(std::string_view text, const Uuid& id);

// A launch of the clone with `id` at `now` as a change of the text: the bytes
// from `begin` to `end` give way to `replacement`.
struct StoredTextChange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string replacement;
};
std::optional<StoredTextChange> launch_change_in_text(std::string_view text, const Uuid& id, const Timestamp& now);
// The same for a record a scan of this very text located; nothing when the
// record does not read back to its own bytes.
std::optional<StoredTextChange> launch_change_at(std::string_view text, const StoredCloneLocation& location,
                                                 const Timestamp& now);

// The text after a launch of the clone with `id` at `now`: its launch count
// raised (held at the largest value) and its last launch set, every other
// byte as it was. Nothing when the text is not in the program's layout or
// holds no such record.
std::optional<std::string> record_launch_in_text(std::string_view text, const Uuid& id, const Timestamp& now);

}  // namespace mirrovane::store
