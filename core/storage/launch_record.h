#pragma once
// A launch's record in the clone store: the clone's launch count raised and
// its last launch stamped, in clones.json as a full load, count and save
// would write it (clone_list_text.h says how the text is changed).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/models/clone_instance.h"
#include "core/models/core_error.h"
#include "core/storage/clone_store.h"
#include "core/text/uuid.h"

namespace mirrovane {

// Raises the launch count of the first clone with `id` (held at the largest
// value) and stamps its last launch with the current time. An id that is not
// stored changes nothing and is no error; a list the full load refuses is
// that load's error, and stays as it is.
Result<void> record_clone_launch(const std::filesystem::path& root, const Uuid& id,
                                 std::chrono::milliseconds lock_wait = store_lock_default_wait);

// A shortcut's launch: the clone `query` names as find_clone finds it, handed
// to `start`, and its launch recorded as record_clone_launch does once
// `start` succeeded. The list is read into memory without the store's lock
// and the clone started with the store free; only the record takes the lock,
// and changes the list as it then stands. A list the full load refuses
// starts nothing. A record that fails is dropped: the clone runs either way.
Result<void> find_start_and_record(const std::filesystem::path& root, std::string_view query,
                                   const std::function<Result<void>(const CloneInstance&)>& start);

}  // namespace mirrovane
