/*
 * Checks WriteFixed6 byte for byte against snprintf's "%f" for floats. Ours and Libc turn one
 * value into a string each, for the named cases and for failure messages. Sweep compares millions
 * of bit patterns on several threads and returns the counts with a few samples that disagree. The
 * sweeps take their patterns from complete binades, from mantissas around rounding ties and from a
 * seeded random generator, so a failure can be repeated.
 */
#include "scene/fixed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veldmark {
namespace {

// Builds the string from the start and the returned end, so it does not depend on a terminating
// NUL.
std::string Ours(float value) {
    std::array<char, kFixedTextMax> buffer;  // exactly the promised size: ASan sees overruns
    char* const end = WriteFixed6(buffer.data(), value);
    return std::string(buffer.data(), end);
}

// The longest float text has 47 characters, so 64 bytes are enough. Widening a float to double is
// exact and adds no rounding of its own. A negative length, snprintf's error result, becomes an
// empty string instead of a huge size.
std::string Libc(float value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

float FromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Serves both as the tally of one thread and as the merged total. mismatches counts every
// disagreement while samples is capped, and compared lets a test confirm that no index was
// skipped.
struct SweepResult {
    std::uint64_t compared = 0;
    std::uint64_t mismatches = 0;
    std::vector<std::uint32_t> samples;  // the first few disagreeing bit patterns

    // Formats each sample again with both functions, since the sweep keeps just the bits.
    std::string Describe() const {
        std::ostringstream text;
        for (std::uint32_t bits : samples) {
            const float value = FromBits(bits);
            text << std::hex << "0x" << bits << ": ours \"" << Ours(value) << "\", snprintf \""
                 << Libc(value) << "\"\n";
        }
        return text.str();
    }
};

// Compares WriteFixed6 with snprintf for pattern(0) ... pattern(count - 1), spread over the
// hardware threads (snprintf costs some hundred ns, the sweeps below do tens of millions).
template <typename Pattern>
SweepResult Sweep(std::uint64_t count, Pattern pattern) {
    constexpr std::size_t kSamples = 8;
    // hardware_concurrency may return 0 when the number is unknown; the clamp then still leaves
    // one worker.
    const std::uint64_t threads =
        std::clamp<std::uint64_t>(std::thread::hardware_concurrency(), 1, 32);
    // Sized before any thread starts, so the references the workers take stay valid, and each
    // worker writes to its own element without a lock. The workers do share pattern, which
    // therefore must be callable from several threads at once; the callers' lambdas just compute
    // or read.
    std::vector<SweepResult> parts(threads);
    std::vector<std::thread> workers;
    for (std::uint64_t t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the workers run. Everything
        // captured by reference lives until the joins below.
        workers.emplace_back([&, t] {
            SweepResult& part = parts[t];
            std::array<char, kFixedTextMax> ours;
            char libc[64];
            // Neighbouring ranges share their bound, so no index is lost or done twice even when
            // the division leaves a remainder: 10 patterns on 4 threads split into 0-1, 2-4, 5-6
            // and 7-9.
            for (std::uint64_t i = count * t / threads; i < count * (t + 1) / threads; ++i) {
                const std::uint32_t bits = pattern(i);
                const float value = FromBits(bits);
                const char* const end = WriteFixed6(ours.data(), value);
                const int length =
                    std::snprintf(libc, sizeof libc, "%f", static_cast<double>(value));
                ++part.compared;
                if (std::string_view(ours.data(), static_cast<std::size_t>(end - ours.data())) !=
                    std::string_view(libc, static_cast<std::size_t>(length))) {
                    // The increment happens for each mismatch, also once the samples are full.
                    if (part.mismatches++ < kSamples) {
                        part.samples.push_back(bits);
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // The parts are merged in index order and each holds its own first eight mismatches, so the
    // total ends up with the first eight of the whole sweep.
    SweepResult total;
    for (const SweepResult& part : parts) {
        total.compared += part.compared;
        total.mismatches += part.mismatches;
        for (std::uint32_t bits : part.samples) {
            if (total.samples.size() < kSamples) {
                total.samples.push_back(bits);
            }
        }
    }
    return total;
}

// Sign from a hash of the index, so both signs meet every kind of mantissa.
std::uint32_t MixedSign(std::uint64_t i) {
    // The product wraps modulo 2^64; its top bit lands on bit 31, the sign bit of a float, and the
    // mask drops the rest. Index 0 gives plus, 1 gives minus (0x9E3779B9 has bit 31 set) and 2
    // gives plus again (0x3C6EF372).
    return static_cast<std::uint32_t>((i * 0x9E3779B97F4A7C15ull) >> 32) & 0x80000000u;
}

// Each case is checked against snprintf and against the text glibc is known to print.
TEST(FixedText, NamedCasesMatchSnprintf) {
    struct Case {
        const char* name;
        float value;
        const char* expected;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    // Ties go to the even last digit: 0.0078125 is 7812.5 millionths and prints 0.007812, while
    // 0.0234375 is 23437.5 millionths and prints 0.023438. The neighbours from nextafter lie just
    // off the tie and must round to the nearer side.
    const Case cases[] = {
        {"zero", 0.0f, "0.000000"},
        {"negative zero", -0.0f, "-0.000000"},
        {"tiny negative rounds to -0", -1e-7f, "-0.000000"},
        {"negative just below half a millionth", -4.9e-7f, "-0.000000"},
        {"float nearest 5e-7 is the largest printing 0", 5e-7f, "0.000000"},
        {"next float is the smallest printing 1e-6", std::nextafter(5e-7f, 1.0f), "0.000001"},
        {"tie 2^-7 rounds down to even", 0.0078125f, "0.007812"},
        {"just below tie 2^-7", std::nextafter(0.0078125f, 0.0f), "0.007812"},
        {"just above tie 2^-7", std::nextafter(0.0078125f, 1.0f), "0.007813"},
        {"tie 3*2^-7 rounds up to even", 0.0234375f, "0.023438"},
        {"just below tie 3*2^-7", std::nextafter(0.0234375f, 0.0f), "0.023437"},
        {"negative tie", -0.0078125f, "-0.007812"},
        {"tie with integer part", 1000.0078125f, "1000.007812"},
        {"tie in full 24-bit mantissa", 131071.9921875f, "131071.992188"},
        {"tie 65535 + 127/128", 65535.9921875f, "65535.992188"},
        {"carry into integer part", 0.99999994f, "1.000000"},
        {"one tenth", 0.1f, "0.100000"},
        {"minus one half", -0.5f, "-0.500000"},
        {"coordinate", -4999.75f, "-4999.750000"},
        {"coordinate with full mantissa", 4999.9995f, "4999.999512"},
        {"1234567", 1234567.0f, "1234567.000000"},
        {"2^24 - 1", 16777215.0f, "16777215.000000"},
        {"2^24", 16777216.0f, "16777216.000000"},
        {"2^24 + 2", 16777218.0f, "16777218.000000"},
        {"largest below 2^64", std::nextafter(18446744073709551616.0f, 0.0f),
         "18446742974197923840.000000"},
        {"2^64", 18446744073709551616.0f, "18446744073709551616.000000"},
        {"float nearest 1e19", 1e19f, "9999999980506447872.000000"},
        {"float nearest 1e20", 1e20f, "100000002004087734272.000000"},
        {"2^100", 1267650600228229401496703205376.0f, "1267650600228229401496703205376.000000"},
        {"float nearest 1e38", 1e38f, "99999996802856924650656260769173209088.000000"},
        {"FLT_MAX", FLT_MAX, "340282346638528859811704183484516925440.000000"},
        {"-FLT_MAX", -FLT_MAX, "-340282346638528859811704183484516925440.000000"},
        {"FLT_MIN", FLT_MIN, "0.000000"},
        {"largest subnormal", std::nextafter(FLT_MIN, 0.0f), "0.000000"},
        {"smallest subnormal", std::numeric_limits<float>::denorm_min(), "0.000000"},
        {"negative smallest subnormal", -std::numeric_limits<float>::denorm_min(), "-0.000000"},
        {"inf", kInf, "inf"},
        {"-inf", -kInf, "-inf"},
        {"nan", kNaN, "nan"},
        {"-nan", std::copysign(kNaN, -1.0f), "-nan"},
        {"signalling nan payload", FromBits(0x7F800001u), "nan"},
        {"negative nan payload", FromBits(0xFFC12345u), "-nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = Ours(c.value);
        EXPECT_EQ(ours, Libc(c.value));
        EXPECT_EQ(ours, c.expected);
    }
}

TEST(FixedText, LongestTextLeavesRoomForNul) {
    // A sign, 39 integer digits, the point and six decimals make 47 characters, so kFixedTextMax
    // has to be 48.
    EXPECT_EQ(Ours(-FLT_MAX).size(), kFixedTextMax - 1);
}

// Every float of a binade, both signs mixed in: [2^-21, 2^-20) holds the last values that can
// round up to 0.000001, [0.5, 1) carries into the integer part, and [1024, 2048), typical
// coordinates, holds 2^16 exact ties.
TEST(FixedText, WholeBinadesMatchSnprintf) {
    for (int power : {-21, -1, 10}) {
        SCOPED_TRACE("binade 2^" + std::to_string(power));
        // The biased exponent in its place above the 23 fraction bits: for power 10 it is 137 <<
        // 23 = 0x44800000, the bits of 1024.0f.
        const auto field = static_cast<std::uint32_t>(power + 127) << 23;
        // The index stays below 2^23, so it fills the fraction without touching the exponent, and
        // each magnitude of the binade comes up once.
        const SweepResult result = Sweep(std::uint64_t{1} << 23, [field](std::uint64_t i) {
            return field | static_cast<std::uint32_t>(i) | MixedSign(i);
        });
        EXPECT_EQ(result.compared, std::uint64_t{1} << 23);
        EXPECT_EQ(result.mismatches, 0u) << result.Describe();
    }
}

// A value is a tie (an exact half millionth) only if it is an odd multiple of 2^-7: in the
// binade [2^k, 2^(k+1)) the 24-bit mantissas whose lowest set bit is bit 16 - k. For every
// exponent field and every lowest-set-bit position, random mantissas with that lowest bit and
// their neighbours one unit either side.
TEST(FixedText, NearTieMantissasOfEveryExponentMatchSnprintf) {
    std::mt19937 generator(7u);
    std::vector<std::uint32_t> patterns;
    // Field 255, infinity and NaN, is left out as a starting point. The loops make 255 * 24 * 64
    // samples of three patterns each, 1175040 in all.
    for (std::uint32_t field = 0; field < 255; ++field) {
        for (std::uint32_t low_bit = 0; low_bit <= 23; ++low_bit) {  // 23: fraction field 0
            for (int sample = 0; sample < 64; ++sample) {
                const auto random = static_cast<std::uint32_t>(generator());
                // Sets the chosen bit and clears those below it. With low_bit 3, a random value
                // ending in 10110 becomes 11110 and then 11000, whose lowest set bit is bit 3.
                const std::uint32_t fraction =
                    ((random | (1u << low_bit)) & ~((1u << low_bit) - 1)) & 0x7FFFFFu;
                const std::uint32_t bits = (random & 0x80000000u) | (field << 23) | fraction;
                // A neighbour may leave the binade, and for a zero the subtraction even gives a
                // NaN pattern (0 - 1 wraps to 0xFFFFFFFF). Such patterns are valid input too and
                // are compared like the others.
                patterns.insert(patterns.end(), {bits - 1, bits, bits + 1});
            }
        }
    }
    const SweepResult result =
        Sweep(patterns.size(), [&patterns](std::uint64_t i) { return patterns[i]; });
    EXPECT_EQ(result.compared, patterns.size());
    EXPECT_EQ(result.mismatches, 0u) << result.Describe();
}

TEST(FixedText, RandomBitPatternsMatchSnprintf) {
    std::mt19937 generator(20240611u);  // the engine's output sequence is fixed by the standard
    // About one pattern in 256 has exponent field 255, so NaNs with random payloads are compared
    // here as well.
    std::vector<std::uint32_t> patterns(2'000'000);
    for (std::uint32_t& bits : patterns) {
        bits = static_cast<std::uint32_t>(generator());
    }
    const SweepResult result =
        Sweep(patterns.size(), [&patterns](std::uint64_t i) { return patterns[i]; });
    EXPECT_EQ(result.mismatches, 0u) << result.Describe();
}

}  // namespace
}  // namespace veldmark
