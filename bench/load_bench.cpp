// Loading the real zone against reading its bytes. "LoadAgainstRead" times both in every
// iteration and reports them side by side with their ratio; the loader should stay within 4
// times the time of reading the file into memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "wld/wld_file.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kZone = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.wld";

std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes(std::filesystem::file_size(path));
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    const double iterations = static_cast<double>(state.iterations());
    const double readMs = std::chrono::duration<double, std::milli>(reading).count();
    const double loadMs = std::chrono::duration<double, std::milli>(loading).count();
    state.counters["read_ms"] = readMs / iterations;
    state.counters["load_ms"] = loadMs / iterations;
    state.counters["ratio"] = readMs > 0 ? loadMs / readMs : 0;
}
BENCHMARK(BM_LoadAgainstRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
