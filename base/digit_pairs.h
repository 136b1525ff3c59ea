#pragma once

#include <cstdint>
#include <cstring>

namespace veldmark {

namespace digit_pairs_detail {

struct DigitPairTable {
    char pairs[200];
};

constexpr DigitPairTable MakeDigitPairTable() {
    DigitPairTable table{};
    for (int i = 0; i < 100; ++i) {
        table.pairs[2 * i] = static_cast<char>('0' + i / 10);
        table.pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}

// "00" "01" ... "99": one lookup writes two digits.
inline constexpr DigitPairTable kDigitPairs = MakeDigitPairTable();

}  // namespace digit_pairs_detail

// Writes the two digits of `below100` (< 100), a leading zero and all, at `out`.
inline void PutDigitPair(char* out, std::uint32_t below100) noexcept {
    std::memcpy(out, &digit_pairs_detail::kDigitPairs.pairs[2 * below100], 2);
}

}  // namespace veldmark
