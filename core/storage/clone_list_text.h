#pragma once
// clones.json's text as a launch reads and changes it. A list in the writer's
// layout (the usual case, as the program wrote it) is checked member by
// member by the record's own field codecs; any other text is read by the
// store's own reader record by record, each record written again and
// compared with its text. So a text this refuses is exactly one the full load
// refuses, with the same error, and a list whose every byte is the writer's
// is changed by writing the launched record anew and copying every other
// byte. Either way a launch writes what a full load, count and save would.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane::store {

// What a pass over a list found: the first record with the id and where its
// text lies, and whether the whole text is the writer's text of the list.
struct CloneListScan {
    std::optional<CloneInstance> clone;
    std::size_t record_begin = 0;  // its '{'
    std::size_t record_end = 0;    // one past its '}'
    bool as_written = false;
};

// What the pass compares besides reading every record.
enum class ListCheck {
    ReadOnly,  // a find: the records are read, not written again
    Written,   // a launch: `as_written` is set too
};

// The full load's error for a text it refuses.
Result<CloneListScan> scan_clone_list(std::string_view text, const Uuid& id, ListCheck check);

// The fast path scan_clone_list takes first: a list in the writer's layout
// checked member by member, each value read and written back by its own
// field's codec (a value the same as that field's last one is taken as it
// was). Nothing when the text may be anything else: every record holds every
// field in the table's order there, so the codecs taking every value is the
// full load taking the list. A new field needs nothing here.
std::optional<CloneListScan> scan_written_clone_list(std::string_view text, const Uuid& id);

// A launch counted in the record: its count raised (held at the largest
// value) and its last launch stamped.
void count_launch(CloneInstance& clone, const Timestamp& now);

// The list after a launch, in the pieces it is written in: the bytes of the
// scanned text kept around the record written anew when the text is the
// writer's, else the whole list written anew. Views into the scanned text.
struct LaunchedList {
    std::string_view before;
    std::string written;
    std::string_view after;

    std::string joined() const;
};

// The launch of the clone `scan` found in `text` (scanned with
// ListCheck::Written) at `now`; nothing when no record has its id.
Result<std::optional<LaunchedList>> launched_list(std::string_view text, const CloneListScan& scan,
                                                  const Timestamp& now);

}  // namespace mirrovane::store
