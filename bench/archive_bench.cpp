// Clone archives: export and import of a generated profile in process, and
// the process modes bench/compare-archive.sh times against zip and unzip:
//   bench_archive --generate-profile DIR [MEBIBYTES FILES]
//   bench_archive --export PROFILE OUTPUT
//   bench_archive --import ARCHIVE DATA_ROOT

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/storage/clone_archive.h"
#include "core/text/uuid.h"

namespace {

namespace fs = std::filesystem;
using namespace mirrovane;

// Words for the text files: profile data is mostly JSON, logs and SQLite
// pages, which compress about three to one.
const std::vector<std::string>& vocabulary() {
    // Built on the first call and kept until the program ends. The seed is fixed and the standard
    // defines the sequence of mt19937, so each run gets the same 600 words.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::mt19937 generator(7);
        const char* syllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "de", "vu", "zo", "xe", "qu", "ba"};
        for (int index = 0; index < 600; ++index) {
            std::string word;
            // One to four syllables of two letters, so a word has 2 to 8 letters. Repeats do
            // occur, as there are only 14 one-syllable words.
            const int length = 1 + static_cast<int>(generator() % 4);
            // The 14 must match the number of entries in `syllables`; a larger number would read
            // past the array.
            for (int part = 0; part < length; ++part) word += syllables[generator() % 14];
            list.push_back(word);
        }
        return list;
    }();
    return words;
}

// Appends whole records until the text is long enough, then cuts it to exactly `size` bytes. The
// cut may fall inside a record, so the result resembles JSON but need not parse. A size of 0 gives
// an empty string.
std::string text_content(std::size_t size, std::mt19937_64& generator) {
    const auto& words = vocabulary();
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += "{\"";
        text += words[generator() % words.size()];
        text += "\": \"";
        // Between 3 and 11 words per value.
        const int count = 3 + static_cast<int>(generator() % 9);
        for (int index = 0; index < count; ++index) {
            text += words[generator() % words.size()];
            text += ' ';
        }
        text += "\", \"n\": " + std::to_string(generator() % 100000) + "},\n";
    }
    text.resize(size);
    return text;
}

std::string random_content(std::size_t size, std::mt19937_64& generator) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
        const std::uint64_t word = generator();
        // The last copy is shortened when the size is no multiple of 8: for 13 bytes, the first
        // pass copies 8 and the second 5.
        std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, size - at));
    }
    return bytes;
}

// `files` files of `total` bytes in all, half text and half random data, in
// nested folders of a browser-like shape. The same arguments give the same tree.
void generate_profile(const fs::path& root, std::uint64_t total, std::size_t files) {
    // One generator serves sizes and contents alike, so an added or dropped draw changes all files
    // after it.
    std::mt19937_64 generator(1);
    const std::uint64_t mean = total / files;
    std::uint64_t written = 0;
    for (std::size_t index = 0; index < files; ++index) {
        // File 41 goes to Default/Area 1/store_6/file_41.bin: 41 % 40 is 1, 41 % 7 is 6, 41 % 3 is
        // not 0, so there is no "deep" level, and odd numbers get random data.
        const fs::path folder = root / "Default" / ("Area " + std::to_string(index % 40)) /
                                ("store_" + std::to_string(index % 7)) / (index % 3 == 0 ? "deep" : "");
        // Sizes run from an eighth of the mean to just under twice the mean. For 20 MiB in 2000
        // files the mean is 10485 bytes, so a size lies between 1310 and 20968.
        std::uint64_t size = mean / 8 + generator() % (mean * 15 / 8);
        // The last file takes what is left of the total, however large that is.
        if (index + 1 == files) size = total > written ? total - written : 0;
        // Keeps `written` from passing `total`, so the subtraction cannot wrap. Once the total is
        // used up, the files that follow are empty.
        size = std::min(size, total - written);
        fs::create_directories(folder);
        const std::string content = index % 2 == 0 ? text_content(size, generator) : random_content(size, generator);
        std::ofstream(folder / ("file_" + std::to_string(index) + (index % 2 == 0 ? ".json" : ".bin")),
                      std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        written += size;
    }
    // This small file comes on top of `total` and `files`.
    fs::create_directories(root / "Default" / "Cache");
    std::ofstream(root / "Default" / "Cache" / "data_0") << "left out";
}

// The id and creation time are constants, so repeated exports describe the same clone; only the
// profile path varies.
CloneInstance bench_clone(const fs::path& profile) {
    CloneInstance clone;
    clone.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
    clone.name = "Bench";
    clone.sourceAppName = "Browser";
    clone.sourceAppPath = "/usr/bin/true";
    clone.profileDirectoryPath = profile.string();
    clone.createdAt = Timestamp{1700000000, 0};
    return clone;
}

// The archive's size is not printed; a caller learns only success or failure, from the exit code
// and the message on standard error.
int export_mode(const fs::path& profile, const fs::path& output) {
    const auto size = export_clone_archive(bench_clone(profile), output);
    return size ? 0 : bench::report_failure(size.error());
}

int import_mode(const fs::path& archive, const fs::path& data_root) {
    const auto clone = import_clone_archive(archive, data_root);
    return clone ? 0 : bench::report_failure(clone.error());
}

// ---- in process, on a smaller profile ----

struct Scratch {
    // `folder` must stay the first member: members are initialised in order of declaration, and
    // the two paths below are derived from it.
    bench::ScratchFolder folder{"mirrovane-archive-bench"};
    fs::path profile = folder.path() / "profile";
    fs::path archive = folder.path() / "Bench.zip";
    Scratch() { generate_profile(profile, std::uint64_t{20} << 20, 2000); }
};

// The first call generates the profile. Both benchmarks call this before their timed loop, so that
// work is not measured, and they share one profile and one archive path.
Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void export_profile(benchmark::State& state) {
    Scratch& work = scratch();
    std::uint64_t size = 0;
    for (auto _ : state) {
        auto written = export_clone_archive(bench_clone(work.profile), work.archive);
        if (!written) state.SkipWithError(core_error_message(written.error()).c_str());
        size = written.value_or(0);
    }
    // Throughput counts the profile's 20 MiB, not the archive's size. The figure is repeated here
    // and in import_archive, and must change along with the one in Scratch.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t{20} << 20));
    state.counters["archive_bytes"] = static_cast<double>(size);
}
BENCHMARK(export_profile)->Unit(benchmark::kMillisecond);

void import_archive(benchmark::State& state) {
    Scratch& work = scratch();
    // When a filter runs this benchmark alone, no export has left an archive behind, so one is
    // made here, outside the timing.
    if (!fs::exists(work.archive) && !export_clone_archive(bench_clone(work.profile), work.archive)) {
        state.SkipWithError("export failed");
        return;
    }
    const fs::path data_root = work.folder.path() / "data";
    for (auto _ : state) {
        auto clone = import_clone_archive(work.archive, data_root);
        if (!clone) {
            state.SkipWithError(core_error_message(clone.error()).c_str());
            break;
        }
        // The imported files are removed with the clock stopped, so each import starts without the
        // previous one's output and the deletion is not counted.
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(clone->profileDirectoryPath, ignored);
        fs::remove_all(data_root, ignored);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t{20} << 20));
}
BENCHMARK(import_archive)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--generate-profile") == 0) {
        // The defaults, 200 MiB in 20000 files, give the same mean file size as the in-process
        // profile: 10485 bytes.
        const std::uint64_t mebibytes = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 200;
        const std::size_t files = argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : 20000;
        generate_profile(argv[2], mebibytes << 20, files);
        return 0;
    }
    // A process mode with the wrong number of arguments falls through to run_benchmarks, which
    // reports the unknown flag and returns 1.
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0) return export_mode(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--import") == 0) return import_mode(argv[2], argv[3]);
    return mirrovane::bench::run_benchmarks(argc, argv);
}
