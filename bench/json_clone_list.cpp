// A list of 1000 fully populated clones: written in the stored and compact
// layouts, read back from text (as the store loads clones.json), and parsed
// into a value tree then read from it (as records from the page are). Each
// reports its throughput over the text's bytes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/json/codecs.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/clone_instance_json.h"

namespace {

using namespace mirrovane;

// The size checks below compare with the list itself, so this number can change freely; throughput
// is reported per byte.
constexpr int clone_count = 1000;

// Apart from the random ids, each field depends only on the index or is constant, so runs work on
// comparable text.
std::vector<CloneInstance> clone_list() {
    std::vector<CloneInstance> clones;
    for (int index = 0; index < clone_count; ++index) {
        const std::string number = std::to_string(index);
        CloneInstance clone;
        clone.id = uuid_v4();
        // The letters outside ASCII make the writer and reader handle multi-byte characters: in
        // UTF-8 the word takes 10 bytes for 7 letters.
        clone.name = "Çalışma " + number;
        // Indexes 0, 3, up to 999 are web apps, which makes 334 of them and 666 app instances.
        // Only the web apps get a `webUrl` further down.
        clone.kind = index % 3 == 0 ? CloneKind::WebApp : CloneKind::AppInstance;
        clone.sourceAppName = "Visual Studio Code";
        clone.sourceAppPath = "/usr/share/code/code";
        clone.sourceAppId = "vscode";
        clone.detectedEngine = DetectedEngine::VscodeFamily;
        clone.strategy = LaunchStrategy::ElectronProfile;
        if (clone.kind == CloneKind::WebApp) clone.webUrl = "https://example.org/app/" + number;
        clone.shortcutPath = "/home/bench/.local/share/applications/mirrovane-" + number + ".desktop";
        clone.wmClassOrAumid = "mirrovane.calisma-" + number;
        clone.profileDirectoryPath = "/home/bench/MirrovaneData/Çalışma " + number;
        clone.iconPngPath = "/home/bench/.local/share/Mirrovane/Icons/" + number + ".png";
        clone.iconIcoPath = "/home/bench/.local/share/Mirrovane/Icons/" + number + ".ico";
        clone.iconStyle.badgeText = number;
        clone.iconStyle.badgeColorHex = "#3B82F6";
        // 0.75 has an exact binary form, so rounding plays no part in this value.
        clone.iconStyle.labelPositionY = 0.75f;
        clone.customArguments = {"--enable-features=UseOzonePlatform", "--ozone-platform=wayland"};
        // The tab and the quotes here, like the line break in `notes`, must be escaped in JSON, so
        // the escaping paths are measured along with plain text.
        clone.environmentVariables = {EnvVarEntry{"LANG", "tr_TR.UTF-8"}, EnvVarEntry{"NOTE", "tab\there \"quoted\""}};
        clone.proxy.host = "proxy.example.org";
        clone.notes = "notes for clone " + number + "\nsecond line";
        // One time has a non-zero second member and the other has zero, so both cases occur in
        // each record.
        clone.createdAt = Timestamp{1740824430 + index, 123456700};
        clone.lastLaunchedAt = Timestamp{1740900000 + index, 0};
        // Runs from 0 to 6993, giving numbers of one to four digits.
        clone.launchCount = static_cast<std::uint64_t>(index) * 7;
        clones.push_back(std::move(clone));
    }
    return clones;
}

// One list for the whole run, so all benchmarks work on the same records, random ids included.
const std::vector<CloneInstance>& clones() {
    static const std::vector<CloneInstance> list = clone_list();
    return list;
}

void write_list(benchmark::State& state, json::Layout layout) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json::write_document(clones(), layout);
        // List and layout do not change between iterations, so the last size holds for all of them
        // and can be multiplied by the iteration count below.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void read_list(benchmark::State& state, json::Layout layout) {
    // The text is written once before the loop, so only reading is timed. Its layout is the
    // caller's choice: the same records give texts of different lengths, and the throughput below
    // uses the length of this one.
    const std::string text = json::write_document(clones(), layout);
    for (auto _ : state) {
        auto list = json::read_document<std::vector<CloneInstance>>(text);
        // Catches a failed read or a wrong number of records; the fields themselves are not
        // compared.
        if (!list || list->size() != clones().size()) state.SkipWithError("the list did not read back");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// BENCHMARK registers a function that takes only the state and reports it under its own name,
// hence one thin wrapper per layout.
void BM_WriteStoredCloneList(benchmark::State& state) { write_list(state, json::Layout::Stored); }
void BM_WriteCompactCloneList(benchmark::State& state) { write_list(state, json::Layout::Compact); }
void BM_ReadStoredCloneList(benchmark::State& state) { read_list(state, json::Layout::Stored); }
void BM_ReadCompactCloneList(benchmark::State& state) { read_list(state, json::Layout::Compact); }

void BM_ParseThenReadCloneListFromValue(benchmark::State& state) {
    // The same compact text that BM_ReadCompactCloneList reads, so the gap between the two results
    // is the price of going through a value tree.
    const std::string text = json::write_document(clones(), json::Layout::Compact);
    for (auto _ : state) {
        // The tree is built anew in each iteration, so both the parse and the reading from it are
        // timed.
        auto value = json::parse_value(text);
        auto list = json::read_from_value<std::vector<CloneInstance>>(value.value());
        if (!list || list->size() != clones().size()) state.SkipWithError("the list did not read back");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Benchmarks run in the order they are registered here.
BENCHMARK(BM_WriteStoredCloneList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompactCloneList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoredCloneList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompactCloneList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseThenReadCloneListFromValue)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to the program's main function, so it must stand outside the namespace.
BENCHMARK_MAIN();
