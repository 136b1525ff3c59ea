#include "scene/fixed_text.h"

namespace veldmark::fixed_text_detail {
namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t k1e8 = 100000000;
constexpr std::uint64_t k1e16 = k1e8 * k1e8;

// Writes exactly 8 digits of v < 1e8, leading zeros included.
char* Write8Digits(char* out, std::uint32_t v) noexcept {
    const std::uint32_t high = v / 10000;
    const std::uint32_t low = v - high * 10000;
    PutDigitPair(out, high / 100);
    PutDigitPair(out + 2, high % 100);
    PutDigitPair(out + 4, low / 100);
    PutDigitPair(out + 6, low % 100);
    return out + 8;
}

char* Write16Digits(char* out, std::uint64_t v) noexcept {
    out = Write8Digits(out, static_cast<std::uint32_t>(v / k1e8));
    return Write8Digits(out, static_cast<std::uint32_t>(v % k1e8));
}

char* WriteInteger(char* out, std::uint64_t v) noexcept {
    if (v < k1e8) {
        return WriteBelow1e8(out, static_cast<std::uint32_t>(v));
    }
    if (v < k1e16) {
        out = WriteBelow1e8(out, static_cast<std::uint32_t>(v / k1e8));
        return Write8Digits(out, static_cast<std::uint32_t>(v % k1e8));
    }
    out = WriteBelow1e8(out, static_cast<std::uint32_t>(v / k1e16));  // at most 1844
    return Write16Digits(out, v % k1e16);
}

// At most 39 digits: 2^128 / 1e16 < 2^64 * 1e4, so one 16-digit group off the low end leaves a
// number that takes one more split at most.
char* WriteInteger(char* out, u128 v) noexcept {
    if ((v >> 64) == 0) {
        return WriteInteger(out, static_cast<std::uint64_t>(v));
    }
    const u128 high = v / k1e16;
    out = WriteInteger(out, high);
    return Write16Digits(out, static_cast<std::uint64_t>(v - high * k1e16));
}

}  // namespace

char* WriteFixed6Cold(char* out, std::uint32_t bits) noexcept {
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF) {
        std::memcpy(out, fraction == 0 ? "inf" : "nan", 3);
        return out + 3;
    }
    // A normal value with exponent 0..104: the integer mantissa << exponent, below 2^128.
    const u128 whole = static_cast<u128>(fraction | (1u << 23)) << (biased - 150);
    out = WriteInteger(out, whole);
    std::memcpy(out, ".000000", 7);
    return out + 7;
}

}  // namespace veldmark::fixed_text_detail
