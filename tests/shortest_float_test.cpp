#include "base/shortest_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veldmark {
namespace {

// Bytes past the room promised; WriteShortest must leave them as they were.
constexpr size_t kGuard = 8;
constexpr char kUntouched = '\x7F';

float FromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// WriteShortest's text, or "overran the room" when it wrote past kShortestFloatRoom bytes.
std::string Ours(float value) {
    std::array<char, kShortestFloatRoom + kGuard> buffer;
    buffer.fill(kUntouched);
    char* const end = WriteShortest(buffer.data(), value);
    if (std::any_of(buffer.begin() + kShortestFloatRoom, buffer.end(),
                    [](char c) { return c != kUntouched; })) {
        return "overran the room";
    }
    return std::string(buffer.data(), end);
}

std::string Standard(float value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

struct SweepResult {
    uint64_t compared = 0;
    uint64_t mismatches = 0;
    std::vector<uint32_t> samples;  // the first few disagreeing bit patterns

    std::string Describe() const {
        std::ostringstream text;
        for (uint32_t bits : samples) {
            text << std::hex << "0x" << bits << ": ours \"" << Ours(FromBits(bits))
                 << "\", to_chars \"" << Standard(FromBits(bits)) << "\"\n";
        }
        return text.str();
    }
};

// Compares WriteShortest with std::to_chars for pattern(0) ... pattern(count - 1), spread over
// the hardware threads, each text checked for writes past the room.
template <typename Pattern>
SweepResult Sweep(uint64_t count, Pattern pattern) {
    constexpr size_t kSamples = 8;
    const uint64_t threads = std::clamp<uint64_t>(std::thread::hardware_concurrency(), 1, 32);
    std::vector<SweepResult> parts(threads);
    std::vector<std::thread> workers;
    for (uint64_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            SweepResult& part = parts[t];
            std::array<char, kShortestFloatRoom + kGuard> ours;
            ours.fill(kUntouched);
            char standard[64];
            for (uint64_t i = count * t / threads; i < count * (t + 1) / threads; ++i) {
                const uint32_t bits = pattern(i);
                const float value = FromBits(bits);
                const char* const end = WriteShortest(ours.data(), value);
                const char* const standardEnd =
                    std::to_chars(standard, standard + sizeof standard, value).ptr;
                ++part.compared;
                const bool overran = std::memcmp(ours.data() + kShortestFloatRoom,
                                                 "\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F", kGuard) != 0;
                if (overran ||
                    std::string_view(ours.data(), static_cast<size_t>(end - ours.data())) !=
                        std::string_view(standard, static_cast<size_t>(standardEnd - standard))) {
                    if (part.mismatches++ < kSamples) {
                        part.samples.push_back(bits);
                    }
                    ours.fill(kUntouched);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    SweepResult total;
    for (const SweepResult& part : parts) {
        total.compared += part.compared;
        total.mismatches += part.mismatches;
        for (uint32_t bits : part.samples) {
            if (total.samples.size() < kSamples) {
                total.samples.push_back(bits);
            }
        }
    }
    return total;
}

SweepResult SweepOf(const std::vector<uint32_t>& patterns) {
    return Sweep(patterns.size(), [&patterns](uint64_t i) { return patterns[i]; });
}

// Each case against the text libstdc++'s to_chars is known to write, and against to_chars
// itself: the layouts (integer, point inside, "0.000", scientific), the fixed/scientific switch
// and its ties, the exact integers of fixed notation, the ends of the range.
TEST(ShortestFloat, NamedCasesMatchToChars) {
    struct Case {
        const char* name;
        float value;
        const char* expected;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"zero", 0.0f, "0"},
        {"negative zero", -0.0f, "-0"},
        {"one", 1.0f, "1"},
        {"minus one half", -0.5f, "-0.5"},
        {"one tenth", 0.1f, "0.1"},
        {"a third: nine digits", 1.0f / 3.0f, "0.33333334"},
        {"coordinate", -4999.75f, "-4999.75"},
        {"next float after one", std::nextafter(1.0f, 2.0f), "1.0000001"},
        {"10^4 is fixed", 10000.0f, "10000"},
        {"10^5 is scientific, shorter", 100000.0f, "1e+05"},
        {"123456 is fixed", 123456.0f, "123456"},
        {"1.5 * 10^5 is fixed, shorter", 150000.0f, "150000"},
        {"1.5 * 10^6: tie of lengths, fixed", 1500000.0f, "1500000"},
        {"1.5 * 10^7 is scientific, shorter", 15000000.0f, "1.5e+07"},
        {"1.23 * 10^5: tie of lengths, fixed", 123000.0f, "123000"},
        {"10^-3: tie of lengths, fixed", 0.001f, "0.001"},
        {"10^-4 is scientific, shorter", 0.0001f, "1e-04"},
        {"1.2 * 10^-4: tie of lengths, fixed", 0.00012f, "0.00012"},
        {"1.2 * 10^-5 is scientific", 0.000012f, "1.2e-05"},
        {"3 zeros after the point", 0.00012345f, "0.00012345"},
        {"2^24", 16777216.0f, "16777216"},
        {"2^24 + 2", 16777218.0f, "16777218"},
        {"the float nearest 123456789 is written exactly", 123456789.0f, "123456792"},
        {"the float nearest 987654321 is written exactly", 987654321.0f, "987654336"},
        {"the longest fixed text of an integer, on a tie of lengths", FromBits(0x5368D4A6u),
         "1000000061440"},
        {"10^10", 1e10f, "1e+10"},
        {"negative scientific", -3.25e20f, "-3.25e+20"},
        {"FLT_MAX", FLT_MAX, "3.4028235e+38"},
        {"-FLT_MAX", -FLT_MAX, "-3.4028235e+38"},
        {"FLT_MIN", FLT_MIN, "1.1754944e-38"},
        {"largest subnormal", std::nextafter(FLT_MIN, 0.0f), "1.1754942e-38"},
        {"smallest subnormal", std::numeric_limits<float>::denorm_min(), "1e-45"},
        {"negative smallest subnormal", -std::numeric_limits<float>::denorm_min(), "-1e-45"},
        {"inf", kInf, "inf"},
        {"-inf", -kInf, "-inf"},
        {"nan", kNaN, "nan"},
        {"-nan", std::copysign(kNaN, -1.0f), "-nan"},
        {"signalling nan payload", FromBits(0x7F800001u), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = Ours(c.value);
        EXPECT_EQ(ours, Standard(c.value));
        EXPECT_EQ(ours, c.expected);
    }
}

// Every 97th bit pattern (97 is odd, so the low bits take every value): all 2^32 would take
// minutes, these 44 million take seconds.
TEST(ShortestFloat, StridedSweepOfAllPatternsMatchesToChars) {
    constexpr uint64_t kStride = 97;
    constexpr uint64_t kCount = (uint64_t{1} << 32) / kStride;
    const SweepResult result =
        Sweep(kCount, [](uint64_t i) { return static_cast<uint32_t>(i * kStride); });
    EXPECT_EQ(result.compared, kCount);
    EXPECT_EQ(result.mismatches, 0u) << result.Describe();
}

// The places where the layout changes or the digits are special, each with its neighbours
// within 64 units in the last place, both signs: every power of ten in float range (where the
// digit count and the fixed/scientific choice change), the integers around the switch at
// 10^5 to 10^6 and the exact integers from 2^24 on, subnormals, zero.
TEST(ShortestFloat, NeighboursOfSwitchesMatchToChars) {
    std::vector<uint32_t> patterns;
    auto around = [&patterns](float value) {
        const uint32_t bits = std::bit_cast<uint32_t>(std::fabs(value));
        for (uint32_t offset = 0; offset <= 128; ++offset) {
            const uint32_t near = bits - 64 + offset;
            if (bits >= 64 && near < 0x7F800000u) {
                patterns.insert(patterns.end(), {near, near | 0x80000000u});
            }
        }
    };
    for (int power = -45; power <= 38; ++power) {
        around(std::strtof(("1e" + std::to_string(power)).c_str(), nullptr));
    }
    for (float value : {99999.0f, 123456.0f, 999999.0f, 1234567.0f, 16777216.0f, 33554432.0f,
                        123456789.0f, 1e9f, 4294967296.0f, 99999999999999.0f, 1e14f, 0.001f,
                        0.00012f, 0.000999f, 0.0009999999f, FLT_MIN, FLT_MAX}) {
        around(value);
    }
    for (uint32_t bits = 0; bits < 4096; ++bits) {  // the smallest subnormals, zero among them
        patterns.insert(patterns.end(), {bits, bits | 0x80000000u});
    }
    const SweepResult result = SweepOf(patterns);
    EXPECT_EQ(result.compared, patterns.size());
    EXPECT_EQ(result.mismatches, 0u) << result.Describe();
}

// The integers 1 to 2^24 at a stride of 7 (every digit count, written without exponent up to
// 10^5 and from there in either layout), and every float of the binades [2^-14, 2^-13)
// (0.000061 to 0.000122, across the switch at 10^-4) and [1024, 2048), typical coordinates.
TEST(ShortestFloat, IntegersAndWholeBinadesMatchToChars) {
    const SweepResult integers = Sweep((uint64_t{1} << 24) / 7, [](uint64_t i) {
        return std::bit_cast<uint32_t>(static_cast<float>(1 + i * 7));
    });
    EXPECT_EQ(integers.mismatches, 0u) << integers.Describe();
    for (int power : {-14, 10}) {
        SCOPED_TRACE("binade 2^" + std::to_string(power));
        const auto field = static_cast<uint32_t>(power + 127) << 23;
        const SweepResult result = Sweep(uint64_t{1} << 23, [field](uint64_t i) {
            return field | static_cast<uint32_t>(i) | (static_cast<uint32_t>(i & 1) << 31);
        });
        EXPECT_EQ(result.compared, uint64_t{1} << 23);
        EXPECT_EQ(result.mismatches, 0u) << result.Describe();
    }
}

// A cache of 4096 places meets a pool of 6000 patterns drawn 200,000 times: texts found, texts
// made again after their place went to another float, and first of all the NaN whose bits mark
// a place not yet used, which must be made, not found.
TEST(ShortestFloatCache, WritesWhatToCharsWrites) {
    std::mt19937 generator(26u);  // the engine's output sequence is fixed by the standard
    std::vector<uint32_t> pool(6000);
    for (uint32_t& bits : pool) {
        bits = static_cast<uint32_t>(generator());
    }
    const uint32_t kSpecial[] = {0xFFFFFFFFu, 0x7FC00000u, 0x7F800000u, 0xFF800000u,
                                 0x00000000u, 0x80000000u, 0x00000001u, 0x47C35000u};
    std::vector<uint32_t> patterns(std::begin(kSpecial), std::end(kSpecial));
    for (int draw = 0; draw < 200000; ++draw) {
        patterns.push_back(pool[generator() % pool.size()]);
    }
    patterns.insert(patterns.end(), std::begin(kSpecial), std::end(kSpecial));

    ShortestFloatCache texts;
    std::array<char, kShortestFloatRoom + kGuard> buffer;
    size_t mismatches = 0;
    std::ostringstream first;  // the first text that differs
    for (uint32_t bits : patterns) {
        buffer.fill(kUntouched);
        char* const end = texts.Write(buffer.data(), FromBits(bits));
        const bool overran = std::any_of(buffer.begin() + kShortestFloatRoom, buffer.end(),
                                         [](char c) { return c != kUntouched; });
        const std::string ours(buffer.data(), end);
        if (overran || ours != Standard(FromBits(bits))) {
            if (mismatches++ == 0) {
                first << std::hex << "0x" << bits << ": ours \"" << ours << "\", to_chars \""
                      << Standard(FromBits(bits)) << "\"";
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << first.str();
}

}  // namespace
}  // namespace veldmark
