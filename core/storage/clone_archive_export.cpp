// Export: the walk lists the profile's regular files in its order; then the
// files are deflated in parallel, each on its own, in batches of
// neighbouring entries, each batch into a scratch archive of the worker that
// took it; last, the final archive copies every entry's compressed bytes from
// its scratch archive in the walk's order. The ZIP library deflates an entry
// the same whichever archive it writes, so the bytes are those one thread
// writing the final archive directly would give. A file is read up to the
// size it has when it is opened for deflating; one gone by then is left out.
// The final archive is written into a file without a name, which takes the
// output's name only once it is complete.

#include <zip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/models/names.h"
#include "core/platform/archive_files.h"
#include "core/platform/entries.h"
#include "core/platform/files.h"
#include "core/platform/lazy_library.h"
#include "core/platform/programs.h"
#include "core/platform/thread.h"
#include "core/platform/tree_walk.h"
#include "core/storage/clone_archive.h"
#include "core/storage/zip_source_stat.h"
#include "core/text/unicode.h"

namespace mirrovane {

namespace fs = std::filesystem;
using platform::DirectoryHandle;
using platform::EntryKind;
using platform::FileHandle;

namespace {

// Left out at every depth, files and folders alike: caches the program
// rebuilds, and the lock and socket files of a running browser, which are
// never opened.
constexpr std::array<std::string_view, 9> left_out_names{
    "Cache",         "Code Cache",    "GPUCache",        "DawnCache",       "ShaderCache",
    "GrShaderCache", "SingletonLock", "SingletonCookie", "SingletonSocket",
};

constexpr int deflate_level = 6;
// MS-DOS date and time of 1980-01-01 00:00:00, whatever the files' own dates.
constexpr zip_uint16_t entry_dos_date = 0x0021;
constexpr zip_uint16_t entry_dos_time = 0x0000;
constexpr zip_uint32_t entry_unix_mode = 0100644;
// The archive holds the clone record (proxy password, environment values),
// as the store files do.
constexpr platform::FileMode part_file_mode = 0600;
constexpr platform::FileMode scratch_file_mode = 0600;
constexpr std::size_t output_buffer_size = std::size_t{1} << 20;
// A batch ends at about this many bytes of files or this many entries,
// whichever comes first: large enough that a batch's archive costs little,
// small enough that the workers share the work evenly.
constexpr std::uint64_t batch_target_bytes = std::uint64_t{4} << 20;
constexpr std::size_t batch_entry_limit = 256;

std::function<void()>& after_walk_hook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const std::string&)>& after_open_hook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

bool is_left_out(std::string_view name) {
    return std::find(left_out_names.begin(), left_out_names.end(), name) != left_out_names.end();
}

CoreError archive_error(zip_t* archive) { return CoreError::archive(zip_strerror(archive)); }

// ---- the output: the unnamed archive file, written at the library's positions ----

struct OutputState {
    platform::OutputFile* file = nullptr;
    // Where this archive starts in the file (scratch archives follow each other).
    std::uint64_t base = 0;
    // The final archive goes to the disk before it replaces the output;
    // scratch archives never need to.
    bool sync_on_commit = true;
    std::uint64_t position = 0;
    std::uint64_t end = 0;
    // Bytes not yet written, which belong at pending_offset.
    std::string pending;
    std::uint64_t pending_offset = 0;
    std::optional<IoError> failure;
    zip_error_t error{};

    bool fail(IoError io) {
        zip_error_set(&error, ZIP_ER_WRITE, io.os_code);
        if (!failure) failure = std::move(io);
        return false;
    }

    bool flush() {
        if (pending.empty()) return true;
        if (auto written = file->write_at(base + pending_offset, pending); !written) return fail(written.error());
        pending_offset += pending.size();
        pending.clear();
        return true;
    }

    bool write(const void* data, std::size_t length) {
        if (position != pending_offset + pending.size()) {
            if (!flush()) return false;
            pending_offset = position;
        }
        pending.append(static_cast<const char*>(data), length);
        position += length;
        end = std::max(end, position);
        return pending.size() < output_buffer_size || flush();
    }
};

zip_int64_t output_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<OutputState*>(user);
    switch (command) {
        // A new, empty archive: nothing to read back.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_READ: return 0;
        case ZIP_SOURCE_STAT: return archive::answer_source_stat(data, length, 0, state.error);
        case ZIP_SOURCE_SEEK: {
            if (zip_source_seek_compute_offset(0, 0, data, length, &state.error) < 0) return -1;
            return 0;
        }
        case ZIP_SOURCE_TELL: return 0;
        case ZIP_SOURCE_BEGIN_WRITE: state.position = 0; return 0;
        case ZIP_SOURCE_WRITE: return state.write(data, length) ? static_cast<zip_int64_t>(length) : -1;
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &state.error);
            if (!args) return -1;
            std::int64_t base = 0;
            if (args->whence == SEEK_CUR) base = static_cast<std::int64_t>(state.position);
            else if (args->whence == SEEK_END) base = static_cast<std::int64_t>(state.end);
            else if (args->whence != SEEK_SET) {
                zip_error_set(&state.error, ZIP_ER_INVAL, 0);
                return -1;
            }
            if (args->offset < -base) {
                zip_error_set(&state.error, ZIP_ER_INVAL, 0);
                return -1;
            }
            state.position = static_cast<std::uint64_t>(base + args->offset);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(state.position);
        case ZIP_SOURCE_COMMIT_WRITE: {
            if (!state.flush()) return -1;
            if (!state.sync_on_commit) return 0;
            if (auto synced = state.file->sync(); !synced) {
                state.fail(synced.error());
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default: zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// ---- the profile files, opened when the library reads them ----

// The profile folder's handle, and the folder the last file was opened in
// (files come folder by folder, so most opens need no walk down). Each
// worker has its own.
class ProfileFiles {
public:
    explicit ProfileFiles(DirectoryHandle root) : folders_(std::move(root)) {}

    const DirectoryHandle& root() const { return folders_.root(); }

    // A regular file below the root; every folder on the way is entered
    // without following a link or crossing into another mount.
    Expected<FileHandle, IoError> open(const fs::path& relative) {
        TRY_ASSIGN(const DirectoryHandle* folder, folders_.folder(relative.parent_path()));
        return folder->open_file(relative.filename().native());
    }

private:
    platform::FolderDescent folders_;
};

// A profile file as the walk found it.
struct PlannedEntry {
    std::string name;  // the entry's name in the archive
    fs::path relative;
    std::uint64_t size = 0;
};

IoError large_file_error(const std::string& entry_name, std::string_view holds) {
    return IoError::with_text("Large file option has not been set: " + entry_name + " holds " + std::string(holds));
}

IoError unreadable_file_error(const std::string& entry_name, const IoError& io) {
    return IoError::with_text("cannot read " + entry_name + ": " + io_error_description(io));
}

struct FileEntryState {
    ProfileFiles* files = nullptr;
    const PlannedEntry* entry = nullptr;
    // Set when the file was gone by the time it was opened: its entry stays
    // empty in the scratch archive and the final archive leaves it out.
    std::uint8_t* gone = nullptr;
    FileHandle file;
    // The file's size when it was opened: a file that keeps growing (a log,
    // a journal) is read that far, so the read ends and the entry holds one
    // consistent length.
    std::uint64_t size_when_opened = 0;
    std::uint64_t delivered = 0;
    std::optional<IoError> failure;
    zip_error_t error{};

    ~FileEntryState() { zip_error_fini(&error); }

    zip_int64_t fail(int zip_code, IoError io) {
        zip_error_set(&error, zip_code, io.os_code);
        if (!failure) failure = std::move(io);
        return -1;
    }
};

// The file is read up to the size it has when it is opened, however it
// changed since the walk: the scratch archive declares no size, so nothing is
// cut to the walk's. The final archive takes the size that was read.
zip_int64_t file_entry_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<FileEntryState*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN: {
            state.delivered = 0;
            state.size_when_opened = 0;
            auto opened = state.files->open(state.entry->relative);
            if (!opened && platform::is_missing(opened.error())) {
                // Deleted since the walk, as a running browser does with its
                // journals: as if the walk had not met it.
                *state.gone = 1;
                return 0;
            }
            if (!opened) return state.fail(ZIP_ER_OPEN, unreadable_file_error(state.entry->name, opened.error()));
            state.file = std::move(opened).value();
            auto size = state.file.size();
            if (!size) return state.fail(ZIP_ER_OPEN, unreadable_file_error(state.entry->name, size.error()));
            state.size_when_opened = *size;
            if (after_open_hook()) after_open_hook()(state.entry->name);
            return 0;
        }
        case ZIP_SOURCE_READ: {
            if (!state.file.is_open()) return 0;
            const std::uint64_t left = state.size_when_opened - std::min(state.delivered, state.size_when_opened);
            if (left == 0) return 0;
            auto got = state.file.read_some(std::span<char>(
                static_cast<char*>(data), static_cast<std::size_t>(std::min<std::uint64_t>(length, left))));
            if (!got) return state.fail(ZIP_ER_READ, unreadable_file_error(state.entry->name, got.error()));
            state.delivered += *got;
            if (state.delivered > max_archive_entry_size)
                return state.fail(ZIP_ER_READ,
                                  large_file_error(state.entry->name,
                                                   "more than " + std::to_string(max_archive_entry_size) + " bytes"));
            return static_cast<zip_int64_t>(*got);
        }
        case ZIP_SOURCE_CLOSE: state.file = FileHandle(); return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&state.error, ZIP_ER_INVAL, 0);
                return -1;
            }
            zip_stat_init(static_cast<zip_stat_t*>(data));
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
        default: zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// The entries' MS-DOS date and time as the library keeps it, a local time
// (zip_file_set_dostime converts it the same way). Converted once per
// export: each conversion reads the time zone file's status again, which on
// many small files costs more than their deflating.
std::time_t entry_modified_time() {
    std::tm fields{};
    fields.tm_isdst = -1;
    fields.tm_year = ((entry_dos_date >> 9) & 127) + 1980 - 1900;
    fields.tm_mon = ((entry_dos_date >> 5) & 15) - 1;
    fields.tm_mday = entry_dos_date & 31;
    fields.tm_hour = (entry_dos_time >> 11) & 31;
    fields.tm_min = (entry_dos_time >> 5) & 63;
    fields.tm_sec = (entry_dos_time << 1) & 62;
    return std::mktime(&fields);
}

// Every entry carries the same fields, in the final archive and in the
// scratch archives alike.
bool set_entry_fields(zip_t* archive, zip_uint64_t entry, std::time_t modified) {
    return zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, deflate_level) == 0 &&
           zip_file_set_mtime(archive, entry, modified, 0) == 0 &&
           zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, entry_unix_mode << 16) == 0;
}

// A new archive written through `state`; nothing with the library's text.
Expected<zip_t*, std::string> open_written_archive(OutputState& state) {
    zip_error_init(&state.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = nullptr;
    zip_source_t* source = zip_source_function_create(output_source, &state, &error);
    if (source) archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source) zip_source_free(source);
        return unexpected(std::move(text));
    }
    zip_error_fini(&error);
    return archive;
}

// ---- scratch archives: one batch of neighbouring entries each ----

struct Batch {
    std::size_t first = 0;  // its first planned entry
    std::size_t count = 0;
    std::size_t worker = 0;
    std::uint64_t offset = 0;  // where its archive lies in the worker's scratch file
    std::uint64_t length = 0;
};

std::vector<Batch> plan_batches(const std::vector<PlannedEntry>& entries) {
    std::vector<Batch> batches;
    std::uint64_t bytes = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (batches.empty() || bytes >= batch_target_bytes || batches.back().count == batch_entry_limit) {
            batches.push_back(Batch{index, 0});
            bytes = 0;
        }
        ++batches.back().count;
        bytes += entries[index].size;
    }
    return batches;
}

// Deflates one batch into a scratch archive at the end of `file`.
Result<void> write_batch(Batch& batch, std::span<const PlannedEntry> entries, std::span<std::uint8_t> gone,
                         ProfileFiles& files, platform::OutputFile& file, std::uint64_t& file_end,
                         std::time_t modified) {
    OutputState output;
    output.file = &file;
    output.base = file_end;
    output.sync_on_commit = false;
    auto opened = open_written_archive(output);
    if (!opened) {
        zip_error_fini(&output.error);
        return unexpected(CoreError::archive(std::move(opened.error())));
    }
    zip_t* archive = *opened;
    std::vector<std::unique_ptr<FileEntryState>> states;
    const auto fail = [&](CoreError error) -> Result<void> {
        zip_discard(archive);
        zip_error_fini(&output.error);
        return unexpected(std::move(error));
    };
    for (std::size_t number = 0; number < entries.size(); ++number) {
        const PlannedEntry& entry = entries[number];
        auto state = std::make_unique<FileEntryState>();
        state->files = &files;
        state->entry = &entry;
        state->gone = &gone[number];
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function(archive, file_entry_source, state.get());
        if (!source) return fail(archive_error(archive));
        states.push_back(std::move(state));
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return fail(archive_error(archive));
        }
        if (!set_entry_fields(archive, static_cast<zip_uint64_t>(index), modified)) return fail(archive_error(archive));
    }
    if (zip_close(archive) != 0) {
        for (const auto& state : states)
            if (state->failure) return fail(CoreError(*state->failure));
        if (output.failure) return fail(CoreError(*output.failure));
        return fail(archive_error(archive));
    }
    zip_error_fini(&output.error);
    batch.offset = file_end;
    batch.length = output.end;
    file_end += output.end;
    return {};
}

// A scratch archive read back: its byte range of the worker's file.
struct ScratchSource {
    const platform::OutputFile* file = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    std::optional<IoError> failure;
    zip_error_t error{};
};

zip_int64_t scratch_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& state = *static_cast<ScratchSource*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN: state.position = 0; return 0;
        case ZIP_SOURCE_READ: {
            const std::uint64_t left = state.length - std::min(state.position, state.length);
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
            auto got =
                state.file->read_at(state.offset + state.position, std::span<char>(static_cast<char*>(data), wanted));
            if (!got) {
                zip_error_set(&state.error, ZIP_ER_READ, got.error().os_code);
                if (!state.failure) state.failure = got.error();
                return -1;
            }
            state.position += *got;
            return static_cast<zip_int64_t>(*got);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: return archive::answer_source_stat(data, length, state.length, state.error);
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t offset =
                zip_source_seek_compute_offset(state.position, state.length, data, length, &state.error);
            if (offset < 0) return -1;
            state.position = static_cast<std::uint64_t>(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(state.position);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&state.error, data, length);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        default: zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// The scratch archives open for reading, one for each batch; they must
// outlive the final archive's close, which copies from them. Each batch's
// slot is filled by the worker that wrote it, so the archives' directories
// are read in parallel.
class ScratchArchives {
public:
    explicit ScratchArchives(std::size_t batch_count = 0) : sources_(batch_count), archives_(batch_count) {}
    ScratchArchives(const ScratchArchives&) = delete;
    ScratchArchives& operator=(const ScratchArchives&) = delete;
    ~ScratchArchives() { discard(); }

    void discard() {
        for (zip_t*& archive : archives_) {
            if (archive) zip_discard(archive);
            archive = nullptr;
        }
        for (auto& source : sources_)
            if (source) zip_error_fini(&source->error);
        sources_.clear();
        archives_.clear();
    }

    void resize(std::size_t batch_count) {
        discard();
        sources_.resize(batch_count);
        archives_.resize(batch_count);
    }

    zip_t* archive(std::size_t batch) const { return archives_[batch]; }

    // Opens the scratch archive of batch `index`; only the worker that wrote
    // the batch touches its slot.
    Result<void> open(std::size_t index, const platform::OutputFile& file, const Batch& batch) {
        auto state = std::make_unique<ScratchSource>();
        state->file = &file;
        state->offset = batch.offset;
        state->length = batch.length;
        zip_error_init(&state->error);
        zip_error_t error;
        zip_error_init(&error);
        zip_t* archive = nullptr;
        zip_source_t* source = zip_source_function_create(scratch_source, state.get(), &error);
        if (source) archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        sources_[index] = std::move(state);
        if (!archive) {
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            if (source) zip_source_free(source);
            if (sources_[index]->failure) return unexpected(CoreError(*sources_[index]->failure));
            return unexpected(CoreError::archive(std::move(text)));
        }
        zip_error_fini(&error);
        archives_[index] = archive;
        return {};
    }

    std::optional<IoError> failure() const {
        for (const auto& source : sources_)
            if (source && source->failure) return source->failure;
        return std::nullopt;
    }

private:
    std::vector<std::unique_ptr<ScratchSource>> sources_;
    std::vector<zip_t*> archives_;
};

// One worker: its scratch file, its own handle on the profile folder, and
// the first failure of the batches it took.
struct Worker {
    platform::OutputFile file;
    std::uint64_t end = 0;
    std::optional<ProfileFiles> files;
};

struct BatchFailure {
    std::size_t batch = 0;
    CoreError error;
};

// Deflates every batch into `workers`' scratch files and opens its scratch
// archive; the workers take the next batch as each finishes. The failure of
// the earliest failed batch is returned, so it does not depend on which
// worker was quicker.
Result<void> deflate_batches(std::vector<Batch>& batches, const std::vector<PlannedEntry>& entries,
                             std::vector<std::uint8_t>& gone, const DirectoryHandle& root,
                             const fs::path& scratch_folder, std::time_t modified, std::vector<Worker>& workers,
                             ScratchArchives& scratch) {
    const std::size_t worker_count =
        std::max<std::size_t>(1, std::min(batches.size(), platform::usable_processor_count()));
    workers = std::vector<Worker>(worker_count);
    scratch.resize(batches.size());
    for (Worker& worker : workers) {
        TRY_ASSIGN(worker.file, platform::OutputFile::create_unnamed(scratch_folder, scratch_file_mode));
        TRY_ASSIGN(DirectoryHandle handle, root.reopen());
        worker.files.emplace(std::move(handle));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::optional<BatchFailure>> failures(worker_count);
    platform::run_workers(worker_count, [&](std::size_t number) {
        Worker& worker = workers[number];
        for (std::size_t index = next++; index < batches.size() && !failed; index = next++) {
            Batch& batch = batches[index];
            batch.worker = number;
            auto written = write_batch(batch, std::span(entries).subspan(batch.first, batch.count),
                                       std::span(gone).subspan(batch.first, batch.count), *worker.files, worker.file,
                                       worker.end, modified);
            if (written) written = scratch.open(index, worker.file, batch);
            if (!written) {
                failures[number] = BatchFailure{index, std::move(written.error())};
                failed = true;
                return;
            }
        }
    });
    std::optional<BatchFailure> first;
    for (auto& failure : failures)
        if (failure && (!first || failure->batch < first->batch)) first = std::move(failure);
    if (first) return unexpected(std::move(first->error));
    return {};
}

// The scratch files, closed in parallel: each close gives back the blocks
// of its file, which one thread would do one file after another.
void close_scratch_files(std::vector<Worker>& workers, ScratchArchives& scratch) {
    scratch.discard();
    platform::run_workers(workers.size(), [&](std::size_t number) { workers[number] = Worker(); });
    workers.clear();
}

// ---- the archive being built ----

class ArchiveBuilder {
public:
    ~ArchiveBuilder() {
        if (archive_) zip_discard(archive_);
        zip_error_fini(&output_.error);
    }

    Result<void> open(const fs::path& output_path, std::time_t modified) {
        modified_ = modified;
        TRY_ASSIGN(part_, platform::OutputFile::create_for(output_path, part_file_mode));
        TRY_ASSIGN(part_file_, part_.status());
        output_.file = &part_;
        // put_in_place syncs the file before it gives it its name.
        output_.sync_on_commit = false;
        auto opened = open_written_archive(output_);
        if (!opened) return unexpected(CoreError::archive(std::move(opened.error())));
        archive_ = *opened;
        return {};
    }

    Result<void> add_manifest(std::string text) {
        manifest_text_ = std::move(text);
        zip_source_t* source = zip_source_buffer(archive_, manifest_text_.data(), manifest_text_.size(), 0);
        if (!source) return unexpected(archive_error(archive_));
        return add_entry(archive::manifest_entry_name, source);
    }

    // The entry `index` of a scratch archive, its compressed bytes as they are.
    Result<void> add_deflated(const std::string& entry_name, zip_t* scratch, zip_uint64_t index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(scratch, index, 0, &stat) != 0) return unexpected(archive_error(scratch));
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > max_archive_entry_size)
            return unexpected(CoreError(large_file_error(entry_name, std::to_string(stat.size) + " bytes")));
        zip_source_t* source = zip_source_zip(archive_, scratch, index, ZIP_FL_COMPRESSED, 0, 0);
        if (!source) return unexpected(archive_error(archive_));
        return add_entry(entry_name, source);
    }

    // The archive's own file, should the walk ever meet it (a hard link
    // made into the profile meanwhile).
    bool is_part_file(const platform::EntryStatus& entry) const {
        return entry.device == part_file_.device && entry.inode == part_file_.inode;
    }

    // Writes every entry and the central directory into the archive's file.
    Result<void> finish(const ScratchArchives& scratch) {
        const int closed = zip_close(archive_);
        if (closed == 0) {
            archive_ = nullptr;
            return {};
        }
        if (auto failure = scratch.failure()) return unexpected(CoreError(*failure));
        if (output_.failure) return unexpected(CoreError(*output_.failure));
        return unexpected(archive_error(archive_));
    }

    // The finished archive takes the output's name.
    Result<std::uint64_t> put_in_place(const fs::path& output_path) {
        TRY(part_.put_in_place(output_path));
        TRY_ASSIGN(const platform::EntryStatus written, part_.status());
        TRY(part_.close());
        return written.size;
    }

private:
    Result<void> add_entry(std::string_view name, zip_source_t* source) {
        const zip_int64_t index = zip_file_add(archive_, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return unexpected(archive_error(archive_));
        }
        if (!set_entry_fields(archive_, static_cast<zip_uint64_t>(index), modified_))
            return unexpected(archive_error(archive_));
        return {};
    }

    platform::OutputFile part_;
    OutputState output_;
    platform::EntryStatus part_file_;
    zip_t* archive_ = nullptr;
    std::string manifest_text_;
    std::time_t modified_ = 0;
};

// ---- the walk ----

// "profile/" and the relative path's components joined with "/", each as
// UTF-8 text (invalid bytes become U+FFFD). Where a backslash separates
// paths it is a separator in the name too; elsewhere it is part of a name.
std::string entry_name_for(const fs::path& relative) {
    std::string name(archive::profile_entry_prefix);
    bool first = true;
    for (const fs::path& component : relative) {
        if (!first) name += '/';
        name += text::to_valid_utf8(component.native());
        first = false;
    }
    if (platform::backslash_separates_paths()) std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

struct Folder {
    std::optional<DirectoryHandle> handle;  // none for the root
    fs::path relative;
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Depth first in listing order: a subfolder's files come before the rest of
// its folder's entries. Links and mount points are never entered nor added,
// neither are FIFOs, sockets and devices, nor the archive being written.
// A file too large for an entry without ZIP64 is refused here, before any
// byte is written.
Result<std::vector<PlannedEntry>> plan_profile_entries(const DirectoryHandle& root, const ArchiveBuilder& builder) {
    std::vector<PlannedEntry> planned;
    std::vector<Folder> stack;
    TRY_ASSIGN(std::vector<std::string> root_names, root.list());
    stack.push_back(Folder{std::nullopt, fs::path(), std::move(root_names), 0});
    while (!stack.empty()) {
        Folder& top = stack.back();
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string name = top.names[top.next++];
        const DirectoryHandle& folder = top.handle ? *top.handle : root;
        auto status = folder.entry(name);
        if (!status) {
            if (platform::is_missing(status.error())) continue;  // gone since the listing
            return unexpected(CoreError(status.error()));
        }
        if (is_left_out(name)) continue;
        fs::path relative = top.relative / name;
        switch (status->kind) {
            case EntryKind::Directory: {
                TRY_ASSIGN(DirectoryHandle child, folder.open_folder(name));
                if (child.device() != status->device || child.inode() != status->inode)
                    return unexpected(CoreError::io_text("folder changed during the export: " + relative.string()));
                TRY_ASSIGN(std::vector<std::string> names, child.list());
                stack.push_back(Folder{std::move(child), std::move(relative), std::move(names), 0});
                break;
            }
            case EntryKind::File: {
                if (builder.is_part_file(*status)) break;
                std::string entry_name = entry_name_for(relative);
                if (status->size > max_archive_entry_size)
                    return unexpected(CoreError(large_file_error(entry_name, std::to_string(status->size) + " bytes")));
                planned.push_back(PlannedEntry{std::move(entry_name), std::move(relative), status->size});
                break;
            }
            case EntryKind::Link:
            case EntryKind::MountPoint:
            case EntryKind::Other: break;
        }
    }
    return planned;
}

// The profile folder, when it exists as a folder (a link to one counts).
Result<std::optional<DirectoryHandle>> open_profile_folder(const CloneInstance& clone) {
    const fs::path profile(clone.profileDirectoryPath);
    const auto status = platform::read_entry(profile, platform::Links::Follow);
    if (!status || status->kind != EntryKind::Directory) return std::optional<DirectoryHandle>();
    TRY_ASSIGN(DirectoryHandle root, DirectoryHandle::open(profile));
    return std::optional<DirectoryHandle>(std::move(root));
}

// Deflates the profile's files in parallel and adds them to the final
// archive in the walk's order.
Result<void> add_profile_files(ArchiveBuilder& builder, ScratchArchives& scratch, std::vector<Worker>& workers,
                               const DirectoryHandle& root, const fs::path& scratch_folder, std::time_t modified) {
    TRY_ASSIGN(const std::vector<PlannedEntry> entries, plan_profile_entries(root, builder));
    if (after_walk_hook()) after_walk_hook()();
    std::vector<Batch> batches = plan_batches(entries);
    if (batches.empty()) return {};
    // One flag per entry, each set only by the worker that reads its file.
    std::vector<std::uint8_t> gone(entries.size(), 0);
    TRY(deflate_batches(batches, entries, gone, root, scratch_folder, modified, workers, scratch));
    for (std::size_t number = 0; number < batches.size(); ++number) {
        const Batch& batch = batches[number];
        zip_t* archive = scratch.archive(number);
        for (std::size_t index = 0; index < batch.count; ++index) {
            if (gone[batch.first + index]) continue;
            TRY(builder.add_deflated(entries[batch.first + index].name, archive, index));
        }
    }
    return {};
}

// The path with links followed as far as it exists, the rest of it added
// lexically: an output not yet made resolves through its folder.
fs::path resolved_output(const fs::path& path) {
    fs::path existing = path.lexically_normal();
    std::vector<fs::path> rest;
    for (;;) {
        if (auto canonical = platform::canonical_path(existing.empty() ? fs::path(".") : existing)) {
            fs::path resolved = *canonical;
            for (auto component = rest.rbegin(); component != rest.rend(); ++component) resolved /= *component;
            return resolved.lexically_normal();
        }
        if (existing.empty() || !existing.has_relative_path()) return path.lexically_normal();
        if (!existing.filename().empty()) rest.push_back(existing.filename());
        existing = existing.parent_path();
    }
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (outer->empty()) break;  // a trailing separator
        if (inner == path.end() || *inner != *outer) return false;
    }
    return true;
}

// The archive replaces whatever stands at its output, so an output among the
// store's files would put a ZIP where the clone list was, and one inside the
// profile would lie in the very tree the export walks. Both folders are
// compared with their links resolved, as the output is.
Result<void> refuse_export_output(const CloneInstance& clone, const fs::path& output_path) {
    if (text::is_blank(output_path.native()))
        return unexpected(CoreError::operation_failed("Export needs an output path"));
    if (auto refused = platform::refuse_unusable_path(output_path)) return unexpected(CoreError(*refused));
    // The archive takes the place of what stands there: only a file may
    // give way to it, never a device, a FIFO or a folder (read, not opened:
    // opening a FIFO waits for a writer).
    if (const auto standing = platform::read_entry(output_path, platform::Links::Follow);
        standing && standing->kind != platform::EntryKind::File)
        return unexpected(CoreError::operation_failed("Export to '" + path_to_text(output_path) +
                                                      "' was refused: it is not a regular file"));
    const fs::path output = resolved_output(output_path);
    const std::pair<fs::path, std::string_view> kept[] = {
        {data_root(), "the data root"},
        {fs::path(clone.profileDirectoryPath), "the exported clone's profile folder"},
    };
    for (const auto& [folder, role] : kept) {
        if (text::is_blank(folder.native())) continue;
        if (!lies_inside(output, resolved_output(folder))) continue;
        return unexpected(CoreError::operation_failed("Export to '" + path_to_text(output_path) +
                                                      "' was refused: it lies inside " + std::string(role) + " (" +
                                                      path_to_text(folder) + ")"));
    }
    return {};
}

}  // namespace

void testing::set_export_after_walk_hook(std::function<void()> hook) { after_walk_hook() = std::move(hook); }

void testing::set_export_after_open_hook(std::function<void(const std::string&)> hook) {
    after_open_hook() = std::move(hook);
}

Result<std::uint64_t> export_clone_archive(const CloneInstance& clone, const fs::path& output_path) {
    if (auto failure = platform::lazy_library_failure(platform::LazyLibrary::Zip))
        return unexpected(CoreError::archive(std::move(*failure)));
    TRY(refuse_export_output(clone, output_path));
    if (output_path.has_parent_path()) TRY(platform::create_directories(output_path.parent_path()));

    // Declared before the builder: the final archive copies from the
    // scratch archives when it is closed, and is discarded before them.
    std::vector<Worker> workers;
    ScratchArchives scratch;
    ArchiveBuilder builder;
    const std::time_t modified = entry_modified_time();
    TRY(builder.open(output_path, modified));
    const CloneArchiveManifest manifest{clone_archive_format_version, now_utc(), std::string(clone_archive_source_os()),
                                        clone};
    TRY(builder.add_manifest(clone_archive_manifest_text(manifest)));

    TRY_ASSIGN(const std::optional<DirectoryHandle> root, open_profile_folder(clone));
    const fs::path scratch_folder = output_path.has_parent_path() ? output_path.parent_path() : fs::path();
    if (root) TRY(add_profile_files(builder, scratch, workers, *root, scratch_folder, modified));
    TRY(builder.finish(scratch));
    close_scratch_files(workers, scratch);
    return builder.put_in_place(output_path);
}

}  // namespace mirrovane
