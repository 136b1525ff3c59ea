// WriteShortest against std::to_chars, the shortest text of a float that the writers used
// before, on four kinds of input; and ShortestFloatCache, as the textured OBJ uses it, on
// numbers that repeat. Each iteration formats the same numbers with both in turns; the counters
// are the time of one number with each ("ours_ns", "to_chars_ns") and their "ratio" (ours over
// to_chars).
#include "base/shortest_float.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr size_t kCount = 1 << 14;

// Zone coordinates in steps of 1/16, [-5000, 5000]: short texts ("-1234.5625").
std::vector<float> Coordinates() {
    std::mt19937 generator(1u);
    std::uniform_int_distribution<int> sixteenths(-5000 * 16, 5000 * 16);
    std::vector<float> values(kCount);
    for (float& value : values) {
        value = static_cast<float>(sixteenths(generator)) / 16.0f;
    }
    return values;
}

// Full mantissas in [-5000, 5000], as transformed positions and normals have: 7 to 9 digits.
std::vector<float> FullCoordinates() {
    std::mt19937 generator(2u);
    std::uniform_real_distribution<float> uniform(-5000.0f, 5000.0f);
    std::vector<float> values(kCount);
    for (float& value : values) {
        value = uniform(generator);
    }
    return values;
}

// Texture coordinates in [0, 1): "0.ddd" texts.
std::vector<float> TextureCoordinates() {
    std::mt19937 generator(3u);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> values(kCount);
    for (float& value : values) {
        value = uniform(generator);
    }
    return values;
}

// Every bit pattern equally likely: mostly scientific texts, some inf and NaN.
std::vector<float> RandomBits() {
    std::mt19937 generator(4u);
    std::vector<float> values(kCount);
    for (float& value : values) {
        value = std::bit_cast<float>(static_cast<uint32_t>(generator()));
    }
    return values;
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
    std::vector<float> values(kCount);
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

template <std::vector<float> (*Make)()>
void BM_AgainstToChars(benchmark::State& state) {
    const std::vector<float> values = Make();
    std::vector<char> text(kCount * (veldmark::kShortestFloatRoom + 1));
    double ours = 0;
    double standard = 0;
    for (auto _ : state) {
        ours += SecondsOf(values, text,
                          [](char* at, float value) { return veldmark::WriteShortest(at, value); });
        standard += SecondsOf(values, text, [](char* at, float value) {
            return std::to_chars(at, at + veldmark::kShortestFloatRoom, value).ptr;
        });
    }
    const double numbers = static_cast<double>(state.iterations()) * kCount;
    state.counters["ours_ns"] = ours / numbers * 1e9;
    state.counters["to_chars_ns"] = standard / numbers * 1e9;
    state.counters["ratio"] = ours / standard;
}

template <std::vector<float> (*Make)()>
void BM_CacheAgainstToChars(benchmark::State& state) {
    const std::vector<float> values = Make();
    std::vector<char> text(kCount * (veldmark::kShortestFloatRoom + 1));
    double ours = 0;
    double standard = 0;
    for (auto _ : state) {
        veldmark::ShortestFloatCache texts;  // each iteration from an empty cache
        ours += SecondsOf(values, text,
                          [&texts](char* at, float value) { return texts.Write(at, value); });
        standard += SecondsOf(values, text, [](char* at, float value) {
            return std::to_chars(at, at + veldmark::kShortestFloatRoom, value).ptr;
        });
    }
    const double numbers = static_cast<double>(state.iterations()) * kCount;
    state.counters["ours_ns"] = ours / numbers * 1e9;
    state.counters["to_chars_ns"] = standard / numbers * 1e9;
    state.counters["ratio"] = ours / standard;
}

BENCHMARK(BM_AgainstToChars<Coordinates>)->Name("shortest/coordinates");
BENCHMARK(BM_AgainstToChars<FullCoordinates>)->Name("shortest/full_coordinates");
BENCHMARK(BM_AgainstToChars<TextureCoordinates>)->Name("shortest/texture_coordinates");
BENCHMARK(BM_AgainstToChars<RandomBits>)->Name("shortest/random_bits");
BENCHMARK(BM_AgainstToChars<Repeating>)->Name("shortest/repeating");
BENCHMARK(BM_CacheAgainstToChars<Repeating>)->Name("cached/repeating");
BENCHMARK(BM_CacheAgainstToChars<FullCoordinates>)->Name("cached/full_coordinates");

}  // namespace

BENCHMARK_MAIN();
