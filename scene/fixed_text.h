// Fixed-point text for 32-bit floats: the bytes glibc's printf("%f", (double)value) writes in
// the default rounding mode, without going through printf.
#pragma once

#include "base/digit_pairs.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace veldmark {

// The longest text is that of -FLT_MAX: '-', 39 integer digits (FLT_MAX is about 3.4e38), '.'
// and 6 fraction digits, 47 bytes. 48 leaves room for a terminating NUL the caller may append.
inline constexpr std::size_t kFixedTextMax = 48;

// Writes `value` widened to double as fixed notation with exactly six fraction digits:
// the exact binary value rounded to the nearest multiple of 1e-6, ties to even. Negative
// values, -0.0 and negative values that round to zero keep their '-'. Infinities print
// "inf" / "-inf", NaNs "nan" / "-nan" after their sign bit. No grouping, no exponent.
// Writes at most kFixedTextMax - 1 bytes, no NUL, and returns the end of the text.
inline char* WriteFixed6(char* out, float value) noexcept;

namespace fixed_text_detail {

// Writes '.' and the six digits of `micros` (< 1000000). micros * ceil(2^40 / 1e4) is
// micros / 1e4 in fixed point with 40 fraction bits, too high by at most 2.1e-7: the integer
// part is the first pair, and each multiplication of the fraction by 100 moves the next pair
// into the integer part. The excess grows a hundredfold per pair but stays below the distance
// to the next integer (at least 1e-4, 1e-2, 1), so no pair comes out one too high.
inline char* WriteFraction6(char* out, std::uint32_t micros) noexcept {
    constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 40) - 1;
    std::uint64_t fixed = micros * std::uint64_t{109951163};
    out[0] = '.';
    PutDigitPair(out + 1, static_cast<std::uint32_t>(fixed >> 40));
    fixed = (fixed & kFractionMask) * 100;
    PutDigitPair(out + 3, static_cast<std::uint32_t>(fixed >> 40));
    fixed = (fixed & kFractionMask) * 100;
    PutDigitPair(out + 5, static_cast<std::uint32_t>(fixed >> 40));
    return out + 7;
}

// Writes v < 10000 without leading zeros.
inline char* WriteBelow10000(char* out, std::uint32_t v) noexcept {
    if (v < 100) {
        if (v < 10) {
            *out = static_cast<char>('0' + v);
            return out + 1;
        }
        PutDigitPair(out, v);
        return out + 2;
    }
    const std::uint32_t high = v / 100;
    const int wide = v >= 1000;  // high has two digits
    if (wide) {
        PutDigitPair(out, high);
    } else {
        *out = static_cast<char>('0' + high);
    }
    PutDigitPair(out + 1 + wide, v - high * 100);
    return out + 3 + wide;
}

// Writes v < 1e8 without leading zeros; short numbers take the fewest steps.
inline char* WriteBelow1e8(char* out, std::uint32_t v) noexcept {
    if (v < 10000) {
        return WriteBelow10000(out, v);
    }
    const std::uint32_t high = v / 10000;
    const std::uint32_t low = v - high * 10000;
    out = WriteBelow10000(out, high);
    const std::uint32_t low_high = low / 100;
    PutDigitPair(out, low_high);
    PutDigitPair(out + 2, low - low_high * 100);
    return out + 4;
}

// Values of 2^23 and above, which are integers, infinities and NaNs; `out` is past the sign.
// Kept out of line so that the fraction path above stays small enough to be inlined.
char* WriteFixed6Cold(char* out, std::uint32_t bits) noexcept;

}  // namespace fixed_text_detail

inline char* WriteFixed6(char* out, float value) noexcept {
    using namespace fixed_text_detail;
    const auto bits = std::bit_cast<std::uint32_t>(value);
    *out = '-';  // positive: overwritten by the first digit
    out += bits >> 31;

    // value = mantissa * 2^exponent, mantissa < 2^24, -149 <= exponent <= 104 (biased 255 is
    // inf or NaN and goes to the cold path with all other exponents >= 0).
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    std::uint64_t mantissa = bits & 0x7FFFFF;
    int exponent = -149;
    if (biased != 0) {
        mantissa |= 1u << 23;
        exponent = static_cast<int>(biased) - 150;
    }

    if (exponent < 0) {
        const int shift = -exponent;
        std::uint64_t whole = 0;
        std::uint64_t micros = 0;
        // mantissa * 1e6 < 2^44, so from a shift of 45 on the value is below half a millionth.
        if (shift < 45) {
            whole = mantissa >> shift;
            const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
            // Fraction bits scaled by 1e6 (< 2^64 as shift < 45), rounded to nearest.
            const std::uint64_t scaled = (mantissa & mask) * 1000000;
            micros = scaled >> shift;
            const std::uint64_t rest = scaled & mask;
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            // Rounds up above half, and at exactly half when micros is odd (ties to even:
            // whole * 1e6 is even, so the parity of micros is that of the full result).
            micros += (rest + (micros & 1)) > half;
            if (micros == 1000000) {
                micros = 0;
                ++whole;  // at most 2^24
            }
        }
        out = WriteBelow1e8(out, static_cast<std::uint32_t>(whole));
        return WriteFraction6(out, static_cast<std::uint32_t>(micros));
    }
    return WriteFixed6Cold(out, bits);
}

}  // namespace veldmark
