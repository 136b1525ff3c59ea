#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

struct libdeflate_decompressor;

namespace veldmark {

// How one block's zlib stream inflated into the room its lengths declare.
enum class BlockResult {
    kOk,         // exactly the room, and the stream's checksum holds
    kDamaged,    // not a valid zlib stream, or its checksum fails
    kTooLong,    // the stream goes on past the room
    kTooShort,   // the stream ends before the room is full
    kNoInflater  // no memory for the inflater's state
};

// The inflater of one thread: libdeflate's state, made once and used for many blocks.
class BlockInflater {
public:
    BlockInflater();
    ~BlockInflater();
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // Inflates the zlib stream `in` into `out`, which it must fill exactly; never writes past
    // it. `produced` receives the bytes written when the stream ended early.
    BlockResult Inflate(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& produced);

private:
    struct Free {
        void operator()(libdeflate_decompressor* state) const;
    };
    std::unique_ptr<libdeflate_decompressor, Free> state_;
};

// Runs work(begin, end) over [0, count) in at most `parts` contiguous ranges, one per thread,
// the first on the calling thread. A range whose thread cannot be started runs on the calling
// thread once the others are done.
template <typename Work>
void RunInParts(size_t count, unsigned parts, const Work& work) {
    if (count == 0) {
        return;
    }
    const size_t ranges = std::max<size_t>(1, std::min<size_t>(parts, count));
    auto begin = [&](size_t range) { return count * range / ranges; };
    std::vector<std::jthread> threads;
    std::vector<size_t> left;
    threads.reserve(ranges - 1);
    for (size_t range = 1; range < ranges; ++range) {
        try {
            threads.emplace_back(
                [&work, from = begin(range), to = begin(range + 1)] { work(from, to); });
        } catch (const std::system_error&) {
            left.push_back(range);
        }
    }
    work(begin(0), begin(1));
    threads.clear();  // joins them
    for (const size_t range : left) {
        work(begin(range), begin(range + 1));
    }
}

}  // namespace veldmark
