// WriteShortest against std::to_chars, the shortest text of a float that the writers used
// before, on four kinds of input; and ShortestFloatCache, as the textured OBJ uses it, on
// numbers that repeat. Each iteration formats the same numbers with both in turns; the counters
// are the time of one number with each ("ours_ns", "to_chars_ns") and their "ratio" (ours over
// to_chars).
#include "base/shortest_float.h"
#include "bench/float_samples.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using veldmark::bench::kFloatSamples;

// Zone coordinates in steps of 1/16, [-5000, 5000]: short texts ("-1234.5625").
std::vector<float> Coordinates() {
    return veldmark::bench::SixteenthsSamples(1u);
}

// Full mantissas in [-5000, 5000], as transformed positions and normals have: 7 to 9 digits.
std::vector<float> FullCoordinates() {
    return veldmark::bench::UniformSamples(2u, -5000.0f, 5000.0f);
}

// Texture coordinates in [0, 1): "0.ddd" texts.
std::vector<float> TextureCoordinates() {
    return veldmark::bench::UniformSamples(3u, 0.0f, 1.0f);
}

// Every bit pattern equally likely: mostly scientific texts, some inf and NaN.
std::vector<float> RandomBits() {
    return veldmark::bench::BitPatternSamples(4u);
}

// 2,000 coordinates of full mantissas, each met eight times on average, in no order: how a
// zone's numbers repeat (the real zone's textured OBJ: 38,114 distinct among 766,464).
std::vector<float> Repeating() {
    const std::vector<float> pool = [] {
        std::vector<float> values = FullCoordinates();
        values.resize(2000);
        return values;
    }();
    std::mt19937 generator(5u);
    std::vector<float> values(kFloatSamples);
    for (float& value : values) {
        value = pool[generator() % pool.size()];
    }
    return values;
}

template <typename Write>
double SecondsOf(const std::vector<float>& values, std::vector<char>& text, const Write& write) {
    const auto start = std::chrono::steady_clock::now();
    char* out = text.data();
    for (float value : values) {
        out = write(out, value);
        *out++ = ' ';
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With `cached`, ours is a ShortestFloatCache, empty at each iteration; otherwise WriteShortest.
template <std::vector<float> (*Make)(), bool cached = false>
void BM_AgainstToChars(benchmark::State& state) {
    const std::vector<float> values = Make();
    std::vector<char> text(kFloatSamples * (veldmark::kShortestFloatRoom + 1));
    double ours = 0;
    double standard = 0;
    for (auto _ : state) {
        veldmark::ShortestFloatCache texts;
        ours += SecondsOf(values, text, [&texts](char* at, float value) {
            return cached ? texts.Write(at, value) : veldmark::WriteShortest(at, value);
        });
        standard += SecondsOf(values, text, [](char* at, float value) {
            return std::to_chars(at, at + veldmark::kShortestFloatRoom, value).ptr;
        });
    }
    const double numbers = static_cast<double>(state.iterations()) * kFloatSamples;
    state.counters["ours_ns"] = ours / numbers * 1e9;
    state.counters["to_chars_ns"] = standard / numbers * 1e9;
    state.counters["ratio"] = ours / standard;
}

BENCHMARK(BM_AgainstToChars<Coordinates>)->Name("shortest/coordinates");
BENCHMARK(BM_AgainstToChars<FullCoordinates>)->Name("shortest/full_coordinates");
BENCHMARK(BM_AgainstToChars<TextureCoordinates>)->Name("shortest/texture_coordinates");
BENCHMARK(BM_AgainstToChars<RandomBits>)->Name("shortest/random_bits");
BENCHMARK(BM_AgainstToChars<Repeating>)->Name("shortest/repeating");
BENCHMARK(BM_AgainstToChars<Repeating, true>)->Name("cached/repeating");
BENCHMARK(BM_AgainstToChars<FullCoordinates, true>)->Name("cached/full_coordinates");

}  // namespace

BENCHMARK_MAIN();
