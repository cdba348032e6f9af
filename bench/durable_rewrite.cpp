// The reference a launch's store write is measured against: one durable
// rewrite of a file (write a temporary fully, fsync it, rename it over the
// file, fsync the folder), the same bytes each time. Prints the median of
// `runs` rewrites in milliseconds.
//
//     durable_rewrite FILE [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/files.h"

int main(int argc, char** argv) {
    using namespace mirrovane;
    if (argc < 2) {
        std::fprintf(stderr, "usage: durable_rewrite FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const auto content = platform::read_whole_file(file);
    if (!content) {
        std::fprintf(stderr, "durable_rewrite: cannot read %s\n", file.c_str());
        return 1;
    }
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!platform::replace_file(file, *content, 0600, temporary)) {
            std::fprintf(stderr, "durable_rewrite: cannot rewrite %s\n", file.c_str());
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    std::printf("%.3f\n", times[runs / 2]);
    return 0;
}
