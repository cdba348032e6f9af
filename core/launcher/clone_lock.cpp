#include "core/launcher/clone_lock.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/record.h"
#include "core/json/writer.h"
#include "core/launcher/tracked_processes.h"
#include "core/platform/entries.h"
#include "core/platform/file_lock.h"
#include "core/platform/files.h"
#include "core/platform/process.h"
#include "core/platform/runtime_folder.h"
#include "core/text/uuid.h"

namespace mirrovane::launcher {

namespace fs = std::filesystem;

namespace {

// A launch or a stop waits this long for another one of the same clone: as
// long as the store's lock is waited for, and longer than a stop of a program
// that ignores SIGTERM takes.
constexpr auto clone_lock_wait = std::chrono::seconds(10);

// A delete's mark names the process that wrote it.
constexpr auto mark_writer_fields =
    json::describe_record<TrackedProcess>("DeletionMark", json::required<&TrackedProcess::pid>("pid"),
                                          json::required<&TrackedProcess::startedAt>("startedAt"));

std::string mark_text() {
    const auto writer = platform::this_process();
    if (!writer) return {};
    json::Writer writer_text(json::Layout::Stored);
    json::write_record(writer_text, TrackedProcess{writer->pid, to_timestamp(writer->started)}, mark_writer_fields);
    return writer_text.take();
}

// What a delete writes once the store no longer holds the clone: then the
// mark counts whether or not its writer still runs.
constexpr std::string_view completed_mark = "{\n  \"deleteCompleted\": true\n}";

// A mark that names no writer (an older program's, which were empty) is as
// stale as one whose writer ended.
bool writer_runs(std::string_view mark) {
    json::Reader reader(mark);
    auto writer = json::read_record(reader, mark_writer_fields);
    if (!writer || !reader.finish()) return false;
    const auto process = platform::process_snapshot(writer->pid);
    return process && !process->has_ended() && same_start(to_timestamp(process->started), writer->startedAt);
}

}  // namespace

fs::path clone_lock_path(const CloneInstance& clone) {
    return platform::runtime_records_folder() / (uuid_to_string(clone.id) + ".lock");
}

// Left by a delete while it holds the clone's lock, and kept as the lock file
// is: a launch that read the clone before the delete (and waited for the
// lock meanwhile, or read it without the store's lock) then finds it gone.
// Ids are never given again, so the mark never stands in another's way. It
// counts only while its writer runs: a delete killed before it removed the
// clone from the store would otherwise keep the stored clone from every
// launch for good, and once a delete is done the store no longer holds the
// clone for a caller to find and launch.
fs::path deleted_mark_path(const CloneInstance& clone) {
    return platform::runtime_records_folder() / (uuid_to_string(clone.id) + ".deleted");
}

namespace {

void write_deleted_mark(const CloneInstance& clone, std::string_view text) {
    // Without the runtime folder no launch is locked or tracked there either.
    if (!platform::check_or_make_private_folder(platform::runtime_records_folder(), platform::MissingFolder::Create))
        return;
    const fs::path path = deleted_mark_path(clone);
    ignore_failure(
        platform::replace_file(path, text, 0600, fs::path(path.string() + ".tmp"), platform::Durability::ThisBoot),
        "best effort: only a launch that read the clone before its delete may still start it");
}

}  // namespace

Result<void> use_runtime_folder() {
    const fs::path folder = platform::runtime_records_folder();
    if (auto checked = platform::check_or_make_private_folder(folder, platform::MissingFolder::Create); !checked)
        return unexpected(CoreError::operation_failed("Runtime folder '" + folder.string() +
                                                      "' cannot be used: " + io_error_description(checked.error())));
    return {};
}

Result<platform::FileLock> lock_clone(const CloneInstance& clone) {
    TRY(use_runtime_folder());
    auto lock = platform::lock_exclusive(clone_lock_path(clone), clone_lock_wait, 0600);
    if (!lock) {
        if (platform::is_lock_busy(lock.error()))
            return unexpected(CoreError::operation_failed(
                "Clone '" + clone.name + "' is busy: another launch or stop of it kept it locked for " +
                std::to_string(clone_lock_wait.count()) + " s"));
        return unexpected(CoreError::operation_failed("Clone '" + clone.name +
                                                      "' could not be locked: " + io_error_description(lock.error())));
    }
    return std::move(lock).value();
}

std::optional<PidRecord> read_record(const CloneInstance& clone) {
    auto text = platform::read_whole_file(pid_record_path(clone));
    if (!text) return std::nullopt;
    auto record = pid_record_from_json(*text);
    if (!record) return std::nullopt;
    return *record;
}

// The record only matters while the processes it names can run, and a power
// loss ends them all, so it spares the syncs; once renamed into place it
// outlives any kill of the writer. Its writer holds the clone's lock, whose
// taking made sure of the runtime folder.
Result<void> write_record(const CloneInstance& clone, const PidRecord& record) {
    const fs::path path = pid_record_path(clone);
    if (auto written = platform::replace_file(path, pid_record_to_json(record), 0600, fs::path(path.string() + ".tmp"),
                                              platform::Durability::ThisBoot);
        !written)
        return unexpected(CoreError::operation_failed(
            "Process record '" + path.string() + "' could not be written: " + io_error_description(written.error())));
    return {};
}

void remove_record(const CloneInstance& clone) {
    ignore_failure(platform::remove_entry(pid_record_path(clone)),
                   "best effort: a stale record names a process that is gone");
}

void mark_clone_deleted(const CloneInstance& clone) { write_deleted_mark(clone, mark_text()); }

void mark_clone_deleted_for_good(const CloneInstance& clone) { write_deleted_mark(clone, completed_mark); }

bool clone_marked_deleted(const CloneInstance& clone) {
    const fs::path path = deleted_mark_path(clone);
    const auto entry = platform::read_entry(path, platform::Links::DoNotFollow);
    if (!entry) return false;
    // What cannot be read cannot be shown to be stale.
    if (entry->kind != platform::EntryKind::File) return true;
    auto text = platform::read_whole_file(path);
    if (!text) return true;
    if (*text == completed_mark || writer_runs(*text)) return true;
    ignore_failure(platform::remove_entry(path), "the mark of an ended writer counts for nothing anyway");
    return false;
}

void unmark_clone_deleted(const CloneInstance& clone) {
    ignore_failure(platform::remove_entry(deleted_mark_path(clone)),
                   "best effort: the clone then stays stored but cannot be launched");
}

}  // namespace mirrovane::launcher
