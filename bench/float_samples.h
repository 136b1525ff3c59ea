#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace veldmark::bench {

// Numbers of the kinds the writers format, for the formatting benchmarks. A seed gives the same
// numbers in every run, so runs of a benchmark compare.
constexpr std::size_t kFloatSamples = 1 << 14;

// Zone coordinates as exporters meet them: [-5000, 5000] in steps of 1/16 ("-1234.5625").
inline std::vector<float> SixteenthsSamples(std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> sixteenths(-5000 * 16, 5000 * 16);
    std::vector<float> values(kFloatSamples);
    for (float& value : values) {
        value = static_cast<float>(sixteenths(generator)) / 16.0f;
    }
    return values;
}

// Uniform in [low, high): full 24-bit mantissas.
inline std::vector<float> UniformSamples(std::uint32_t seed, float low, float high) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> values(kFloatSamples);
    for (float& value : values) {
        value = uniform(generator);
    }
    return values;
}

// Every bit pattern equally likely: mostly very large or very small values, some inf and NaN.
inline std::vector<float> BitPatternSamples(std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<float> values(kFloatSamples);
    for (float& value : values) {
        value = std::bit_cast<float>(static_cast<std::uint32_t>(generator()));
    }
    return values;
}

}  // namespace veldmark::bench
