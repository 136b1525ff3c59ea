#pragma once

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

namespace veldmark::bench {

// Ends the benchmark when a step it measures fails: a figure of a failed step would mislead.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s failed\n", program_invocation_short_name, what);
        std::exit(1);
    }
}

// The best time of `runs` runs of `work`, in seconds. A run that writes `output` finds no such
// file: each measure writes a new file, as an export to a new name does.
inline double SecondsOf(const std::function<void()>& work, int runs,
                        const std::filesystem::path& output = {}) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        if (!output.empty()) {
            std::filesystem::remove(output);
        }
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The best of `runs` runs of each of two jobs, taken in turns so that both meet the same state
// of the machine; each run writes its output anew.
inline std::pair<double, double> InTurns(const std::function<void()>& first,
                                         const std::filesystem::path& firstOutput,
                                         const std::function<void()>& second,
                                         const std::filesystem::path& secondOutput, int runs) {
    double a = 1e30, b = 1e30;
    for (int run = 0; run < runs; ++run) {
        a = std::min(a, SecondsOf(first, 1, firstOutput));
        b = std::min(b, SecondsOf(second, 1, secondOutput));
    }
    return {a, b};
}

// The folder NAME where a benchmark writes its files: below VELDMARK_BENCH_DIR when it is set,
// else below /dev/shm (memory: the disk's speed is not measured), else the temporary folder.
inline std::filesystem::path WorkFolder(const char* name) {
    const char* dir = std::getenv("VELDMARK_BENCH_DIR");
    const std::filesystem::path base = dir != nullptr ? std::filesystem::path(dir)
                                       : std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    return base / name;
}

}  // namespace veldmark::bench
