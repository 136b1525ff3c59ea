#include "base/huge_page_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace veldmark {
namespace {

using huge_page_pool::HeldBytes;
using huge_page_pool::kPieceBytes;

// The "AnonHugePages" of the mapping in /proc/self/smaps that holds `at`, in KiB.
long HugePagesOfMapping(uintptr_t at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.starts_with("AnonHugePages:")) {
            return std::stol(line.substr(14));
        }
    }
    return -1;
}

bool HugePagesOnRequest() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

uintptr_t PieceOf(const void* at) {
    return reinterpret_cast<uintptr_t>(at) & ~(kPieceBytes - 1);
}

// Each test runs in a process of its own (gtest_discover_tests): the pool is off at its start.
TEST(HugePagePoolTest, OffUntilTurnedOnAndBlocksTakenBeforeGoBackToTheHeap) {
    EXPECT_FALSE(huge_page_pool::On());
    EXPECT_EQ(huge_page_pool::Take(64), nullptr);
    PooledVector<uint32_t> before(1000, 7u);
    if (!huge_page_pool::TurnOn()) {
        GTEST_SKIP() << "a sanitizer's build: every block comes from the heap";
    }
    EXPECT_EQ(HeldBytes(), 0u);
    PooledVector<uint32_t> after(1000, 9u);
    EXPECT_EQ(HeldBytes(), kPieceBytes);
    EXPECT_FALSE(huge_page_pool::Give(before.data())) << "a block of the heap is not the pool's";
    before = {};  // freed to the heap: a free into the pool would abort or leak here
    EXPECT_EQ(after.front() + after.back(), 18u);
}

TEST(HugePagePoolTest, ThreadsFillPiecesOfTheirOwnThatGoBackWhenTheirBlocksAre) {
    if (!huge_page_pool::TurnOn()) {
        GTEST_SKIP() << "a sanitizer's build: every block comes from the heap";
    }
    constexpr int kThreads = 3;
    // Each thread grows a vector from nothing (its old blocks left behind in the piece) and
    // takes many small ones, more than a piece holds; the vectors outlive their threads.
    std::vector<std::vector<PooledVector<uint64_t>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            PooledVector<uint64_t> grown;
            for (uint64_t i = 0; i < 100'000; ++i) {
                grown.push_back(i * kThreads + t);
            }
            made[t].push_back(std::move(grown));
            for (int i = 0; i < 600; ++i) {  // 600 times 64 KiB: two pieces
                made[t].emplace_back(8192, static_cast<uint64_t>(t));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const size_t held = HeldBytes();
    EXPECT_GE(held, size_t{kThreads} * 2 * kPieceBytes);
    EXPECT_LE(held, size_t{kThreads} * 3 * kPieceBytes);
    for (int t = 0; t < kThreads; ++t) {
        const PooledVector<uint64_t>& grown = made[t].front();
        ASSERT_EQ(grown.size(), 100'000u);
        for (uint64_t i = 0; i < grown.size(); i += 997) {
            ASSERT_EQ(grown[i], i * kThreads + t);
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown.data()) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(made[t].back().back(), static_cast<uint64_t>(t));
        // No two threads fill one piece.
        for (int other = 0; other < t; ++other) {
            EXPECT_NE(PieceOf(grown.data()), PieceOf(made[other].front().data()));
        }
    }
    if (HugePagesOnRequest()) {
        EXPECT_GT(HugePagesOfMapping(reinterpret_cast<uintptr_t>(made[0].front().data())), 0);
    }
    // Freed on this thread, which took none of them: every piece goes back.
    made.clear();
    EXPECT_EQ(HeldBytes(), 0u);
}

TEST(HugePagePoolTest, BlocksPastTheLargestAndPiecesThreadStillFillsStay) {
    if (!huge_page_pool::TurnOn()) {
        GTEST_SKIP() << "a sanitizer's build: every block comes from the heap";
    }
    {
        PooledVector<uint8_t> large(huge_page_pool::kLargestBlock + 1);
        EXPECT_EQ(HeldBytes(), 0u) << "from the heap";
        PooledVector<uint8_t> largest(huge_page_pool::kLargestBlock);
        EXPECT_EQ(HeldBytes(), kPieceBytes);
    }
    // This thread still fills its piece: it stays while the thread lives, for its next blocks.
    EXPECT_EQ(HeldBytes(), kPieceBytes);
    const PooledVector<uint8_t> next(16);
    EXPECT_EQ(HeldBytes(), kPieceBytes);
}

}  // namespace
}  // namespace veldmark
