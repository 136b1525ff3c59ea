#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veldmark {

// The room WriteShortest needs: the longest text is 14 characters ("-1.2345678e-38"), but it
// writes its digits in fixed steps that may reach 18 bytes past `at`, beyond the end it returns.
inline constexpr size_t kShortestFloatRoom = 24;

// Writes at `at` the bytes std::to_chars(at, at + kShortestFloatRoom, value) writes: the fewest
// digits that read back to `value`, in fixed or scientific notation, whichever is shorter (fixed
// on a tie), "inf", "-inf", "nan" or "-nan" for what is not finite. Returns the end of the text.
// The digits come from fmt's Dragonbox, which is faster than libstdc++'s Ryu.
char* WriteShortest(char* at, float value);

// WriteShortest with the texts of the floats met last kept by their bits, one place for each
// hash: a zone's numbers repeat (the real zone's textured OBJ has 38,114 distinct floats among
// 766,464; 88% of them are found here), and a text copied takes a fraction of one made. 128
// KiB, one for each thread.
class ShortestFloatCache {
public:
    ShortestFloatCache() {
        for (Entry& entry : entries_) {
            entry.bits = kNone;
            entry.length = 0;
        }
    }

    // The same bytes as WriteShortest(at, value), in the same room.
    char* Write(char* at, float value) {
        const auto bits = std::bit_cast<uint32_t>(value);
        Entry& entry = entries_[(bits * 0x9E3779B1u) >> (32 - kHashBits)];
        // kNone, the bits of a NaN, marks a place not yet used: that NaN is never found.
        if (entry.bits != bits || bits == kNone) {
            char* const end = WriteShortest(entry.text, value);
            entry.bits = bits;
            entry.length = static_cast<uint32_t>(end - entry.text);
        }
        std::memcpy(at, entry.text, sizeof entry.text);
        return at + entry.length;
    }

private:
    static constexpr int kHashBits = 12;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    struct Entry {
        uint32_t bits;
        uint32_t length;
        char text[kShortestFloatRoom];
    };
    static_assert(sizeof(Entry) == 32);

    std::array<Entry, size_t{1} << kHashBits> entries_;
};

}  // namespace veldmark
