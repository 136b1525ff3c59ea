#include "base/huge_page_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace veldmark {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
constexpr int kGrowth = 64 << 20;
constexpr int kLargestFromHeap = 32 << 20;
constexpr int kKeptFree = 256 << 20;
// More than the heap holds free at a program's start, so that taking it grows the heap.
constexpr size_t kProbe = size_t{1} << 20;

}  // namespace

std::span<std::byte> PlaceHeapInHugePages() {
    if (mallopt(M_TOP_PAD, kGrowth) != 1 || mallopt(M_MMAP_THRESHOLD, kLargestFromHeap) != 1 ||
        mallopt(M_TRIM_THRESHOLD, kKeptFree) != 1) {
        return {};
    }
    void* probe = std::malloc(kProbe);
    if (probe == nullptr) {
        return {};
    }
    // The heap's end now lies a growth past the probe: the whole huge pages between them.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(probe) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
    std::span<std::byte> advised;
    if (end > start && ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0) {
        advised = {reinterpret_cast<std::byte*>(start), end - start};
    }
    std::free(probe);
    return advised;
}

}  // namespace veldmark
