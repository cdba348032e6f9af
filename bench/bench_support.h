#pragma once
// What the benchmark programs share: a scratch folder of their own for a run,
// a core error reported by a process mode, and the plain run of every
// registered benchmark.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/models/core_error.h"

namespace mirrovane::bench {

// A new, empty folder "<prefix>-XXXXXX" below TMPDIR (or /tmp); the program
// ends when none can be made.
inline std::filesystem::path make_scratch_folder(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// A scratch folder that goes, with everything below it, with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix) : path_(make_scratch_folder(prefix)) {}
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Prints the error's message on standard error; returns the exit code of a
// failed process mode.
inline int report_failure(const CoreError& error) {
    std::fprintf(stderr, "%s\n", core_error_message(error).c_str());
    return 1;
}

// Runs the registered benchmarks as the library's own main does.
inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace mirrovane::bench
