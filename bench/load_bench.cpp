// Loading the real zone against reading its bytes. "LoadAgainstRead" times both in every
// iteration and reports them side by side with their ratio; the loader should stay within 2
// times the time of reading the file into memory, by the fastest plain read (read(2) into
// memory that is not cleared first). That is the figure of a warm process, which
// has the memory of the last iteration at hand. Then the same in fresh processes, as a command
// meets them: this program started again to read the file once, or to load it once, in turns,
// each timing its one step; the medians and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/ratio_counters.h"
#include "wld/wld_file.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kZone = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld";

// The fastest plain read, the yardstick: the file's size, then read(2) into memory that is
// not cleared first.
std::unique_ptr<char[]> ReadBytes(const std::filesystem::path& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat about {};
    if (file < 0 || fstat(file, &about) != 0) {
        std::abort();
    }
    const auto size = static_cast<size_t>(about.st_size);
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    for (size_t done = 0; done < size;) {
        const ssize_t got = read(file, bytes.get() + done, size - done);
        if (got <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(got);
    }
    close(file);
    return bytes;
}

bool ZoneIsThere(benchmark::State& state) {
    if (!std::filesystem::exists(kZone)) {
        state.SkipWithError("the corpus file zone.wld is absent");
        return false;
    }
    return true;
}

void BM_ReadZoneBytes(benchmark::State& state) {
    if (!ZoneIsThere(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadBytes(kZone));
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(kZone)));
}
BENCHMARK(BM_ReadZoneBytes)->Unit(benchmark::kMillisecond);

// Load and Release, as a window that opens one file after another does.
void BM_LoadZone(benchmark::State& state) {
    if (!ZoneIsThere(state)) {
        return;
    }
    for (auto _ : state) {
        veldmark::WldFile file;
        if (!file.Load(kZone)) {
            state.SkipWithError(file.report().Describe().c_str());
            return;
        }
        benchmark::DoNotOptimize(file.fragments.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(kZone)));
}
BENCHMARK(BM_LoadZone)->Unit(benchmark::kMillisecond);

// The iteration time is that of Load alone; read_ms and load_ms are the means per iteration.
void BM_LoadAgainstRead(benchmark::State& state) {
    if (!ZoneIsThere(state)) {
        return;
    }
    Clock::duration reading{};
    Clock::duration loading{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ReadBytes(kZone));
        const auto read = Clock::now();
        veldmark::WldFile file;
        const bool loaded = file.Load(kZone);
        const auto done = Clock::now();
        if (!loaded) {
            state.SkipWithError(file.report().Describe().c_str());
            return;
        }
        reading += read - start;
        loading += done - read;
        state.SetIterationTime(std::chrono::duration<double>(done - read).count());
    }
    veldmark::bench::SetRatioCounters(state, "read", reading, "load", loading);
}
BENCHMARK(BM_LoadAgainstRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// The milliseconds of one read or one load of the zone, in a fresh run of this program.
double TimeInFreshProcess(const char* self, const char* step) {
    int channel[2];
    if (pipe(channel) != 0) {
        return 0;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        execl(self, self, step, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    char text[64] = {};
    const ssize_t got = read(channel[0], text, sizeof text - 1);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return got > 0 ? std::atof(text) : 0;
}

int RunStep(const char* step) {
    const auto start = Clock::now();
    if (std::strcmp(step, "--cold-read") == 0) {
        benchmark::DoNotOptimize(ReadBytes(kZone));
    } else {
        veldmark::WldFile file;
        if (!file.Load(kZone)) {
            return 1;
        }
    }
    std::printf("%.4f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--cold-", 7) == 0) {
        return RunStep(argv[1]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!std::filesystem::exists(kZone)) {
        return 0;
    }
    std::vector<double> reads, loads;
    for (int run = 0; run < 21; ++run) {
        reads.push_back(TimeInFreshProcess(argv[0], "--cold-read"));
        loads.push_back(TimeInFreshProcess(argv[0], "--cold-load"));
    }
    const double read = Median(reads), load = Median(loads);
    std::printf(
        "\nIn fresh processes (median of 21): read %.2f ms, Load %.2f ms, ratio %.2f "
        "(target <= 2)\n",
        read, load, load / read);
    return 0;
}
