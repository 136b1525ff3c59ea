// WriteFixed6 against snprintf("%f") on three kinds of input. The "time_per_number" counter is
// the time of one formatted number.
#include "bench/float_samples.h"
#include "scene/fixed_text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using veldmark::bench::kFloatSamples;

// Zone coordinates as exporters meet them: [-5000, 5000] in steps of 1/16.
std::vector<float> Coordinates() {
    return veldmark::bench::SixteenthsSamples(1u);
}

// Full 24-bit mantissas in [-1e6, 1e6].
std::vector<float> RandomFloats() {
    return veldmark::bench::UniformSamples(2u, -1e6f, 1e6f);
}

// Every bit pattern equally likely: about 40% of them are 2^64 or more, some are inf / NaN.
std::vector<float> RandomBits() {
    return veldmark::bench::BitPatternSamples(3u);
}

void SetPerNumber(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFloatSamples));
    // Numbers per second, inverted: seconds per number, shown with an SI prefix ("7.5n").
    state.counters["time_per_number"] = benchmark::Counter(
        static_cast<double>(kFloatSamples),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <std::vector<float> (*Make)()>
void BM_WriteFixed6(benchmark::State& state) {
    const std::vector<float> values = Make();
    std::vector<char> text(kFloatSamples * veldmark::kFixedTextMax);
    for (auto _ : state) {
        char* out = text.data();
        for (float value : values) {
            out = veldmark::WriteFixed6(out, value);
            *out++ = ' ';
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    SetPerNumber(state);
}

template <std::vector<float> (*Make)()>
void BM_Snprintf(benchmark::State& state) {
    const std::vector<float> values = Make();
    std::vector<char> text(kFloatSamples * 64);
    for (auto _ : state) {
        char* out = text.data();
        for (float value : values) {
            out += std::snprintf(out, 64, "%f", static_cast<double>(value));
            *out++ = ' ';
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    SetPerNumber(state);
}

BENCHMARK(BM_WriteFixed6<Coordinates>)->Name("WriteFixed6/coordinates");
BENCHMARK(BM_Snprintf<Coordinates>)->Name("snprintf/coordinates");
BENCHMARK(BM_WriteFixed6<RandomFloats>)->Name("WriteFixed6/random_floats");
BENCHMARK(BM_Snprintf<RandomFloats>)->Name("snprintf/random_floats");
BENCHMARK(BM_WriteFixed6<RandomBits>)->Name("WriteFixed6/random_bits");
BENCHMARK(BM_Snprintf<RandomBits>)->Name("snprintf/random_bits");

}  // namespace

BENCHMARK_MAIN();
