#include "base/huge_page_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace veldmark {
namespace {

// Whether the system gives huge pages on request: "always [madvise] never" or "[always] ...".
bool HugePagesOnRequest() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

// The "THPeligible" line of the mapping in /proc/self/smaps that holds `at`.
int HugePageEligible(uintptr_t at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.starts_with("THPeligible:")) {
            return std::stoi(line.substr(12));
        }
    }
    return -1;
}

TEST(HugePageHeapTest, TheHeapsNextBlocksLieInTheRangeAdvised) {
    const std::span<std::byte> advised = PlaceHeapInHugePages();
    if (advised.empty()) {
        GTEST_SKIP() << "this allocator (a sanitizer's, valgrind's) takes no such settings, or "
                        "the system gives no huge pages";
    }
    const auto start = reinterpret_cast<uintptr_t>(advised.data());
    EXPECT_EQ(start % (uintptr_t{2} << 20), 0u);
    EXPECT_GE(advised.size(), size_t{60} << 20) << "about a growth of the heap";
    if (HugePagesOnRequest()) {
        EXPECT_EQ(HugePageEligible(start), 1);
    }
    // A block small enough to have fitted below the range lies in it too: the room below stays
    // taken.
    constexpr size_t kSmall = size_t{256} << 10;
    void* small = std::malloc(kSmall);
    ASSERT_NE(small, nullptr);
    const auto smallAt = reinterpret_cast<uintptr_t>(small);
    EXPECT_TRUE(smallAt >= start && smallAt + kSmall <= start + advised.size());
    std::free(small);
    // A block of 8 MiB, which the heap would have mapped on its own before, now comes from it
    // (from the free room where the range begins).
    constexpr size_t kBlock = size_t{8} << 20;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    const uintptr_t last = reinterpret_cast<uintptr_t>(block) + kBlock - 1;
    EXPECT_TRUE(last >= start && last < start + advised.size());
    std::free(block);
}

}  // namespace
}  // namespace veldmark
