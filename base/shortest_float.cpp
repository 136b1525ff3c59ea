#include "base/shortest_float.h"

#include "base/digit_pairs.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace veldmark {
namespace {

constexpr uint32_t kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// The number of digits of `value` (at most 9 here), without a loop: bit_width * log10(2).
int DigitCount(uint32_t value) {
    const int guess = (std::bit_width(value) * 1233) >> 12;
    return guess + (value >= kPowersOfTen[guess]);
}

// Writes the nine digits of `value` < 10^9, leading zeros and all: the same steps whatever the
// value, so that no branch depends on its length.
void PutNine(char* at, uint32_t value) {
    const uint32_t high = value / 100000000;
    const uint32_t low = value - high * 100000000;
    const uint32_t upper = low / 10000;
    const uint32_t lower = low - upper * 10000;
    at[0] = static_cast<char>('0' + high);
    PutDigitPair(at + 1, upper / 100);
    PutDigitPair(at + 3, upper % 100);
    PutDigitPair(at + 5, lower / 100);
    PutDigitPair(at + 7, lower % 100);
}

// The exact integer of a float of 10^9 or more, as to_chars writes it in fixed notation.
char* PutWhole(char* at, uint64_t whole, int length) {
    char* const end = at + length;
    for (char* digit = end; digit != at; whole /= 10) {
        *--digit = static_cast<char>('0' + whole % 10);
    }
    return end;
}

}  // namespace

char* WriteShortest(char* at, float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        return std::to_chars(at, at + kShortestFloatRoom, value).ptr;
    }
    *at = '-';  // positive: overwritten by the first digit
    at += bits >> 31;
    const float magnitude = std::bit_cast<float>(bits & 0x7FFFFFFFu);
    // magnitude = digits * 10^exponent, with no trailing zeros in digits.
    const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
    const uint32_t digits = decimal.significand;
    const int exponent = decimal.exponent;
    const int count = DigitCount(digits | (digits == 0));  // 0 has a digit

    // to_chars writes the shorter of fixed and scientific notation, fixed on a tie. A float's
    // scientific exponent lies within -45 and 38: two digits.
    const int scientificLength = count + (count > 1) + 4;
    const int fixedLength = exponent >= 0       ? count + exponent
                            : -exponent < count ? count + 1
                                                : 2 - exponent;
    if (fixedLength > scientificLength) {
        // d.ddde+XX: the digits one place on, the first of them moved before the point.
        PutNine(at + 1, digits * kPowersOfTen[9 - count]);
        at[0] = at[1];
        at[1] = '.';
        char* const end = at + 1 + (count > 1) * count;
        const int scientific = exponent + count - 1;
        end[0] = 'e';
        end[1] = scientific < 0 ? '-' : '+';
        PutDigitPair(end + 2, static_cast<uint32_t>(scientific < 0 ? -scientific : scientific));
        return end + 4;
    }
    if (exponent >= 0) {
        // An integer. to_chars writes the float's exact value, not the shortest digits and
        // zeros (123456792, not 123456790).
        if (fixedLength > 9) {
            return PutWhole(at, static_cast<uint64_t>(magnitude), fixedLength);
        }
        const auto whole = static_cast<uint32_t>(magnitude);
        PutNine(at, whole * kPowersOfTen[9 - fixedLength]);
        return at + fixedLength;
    }
    if (-exponent < count) {
        // ddd.ddd: the fraction's digits (at most 8) moved one place on, for the point.
        const int whole = count + exponent;
        PutNine(at, digits * kPowersOfTen[9 - count]);
        uint64_t fraction;
        std::memcpy(&fraction, at + whole, sizeof fraction);
        std::memcpy(at + whole + 1, &fraction, sizeof fraction);
        at[whole] = '.';
        return at + fixedLength;
    }
    // 0.000ddd, with at most three zeros after the point (more make the scientific shorter).
    std::memcpy(at, "0.000", 5);
    PutNine(at - exponent - count + 2, digits * kPowersOfTen[9 - count]);
    return at + fixedLength;
}

}  // namespace veldmark
