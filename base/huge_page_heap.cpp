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
// The C library's size field before each block: the block after one of n bytes starts n plus
// this further on.
constexpr uintptr_t kChunkHeader = sizeof(size_t);

}  // namespace

// Reachable to the end, so that leak checkers do not count it as lost.
void* roomBelowHugePages = nullptr;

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
    // The room below the range, from the probe up, stays taken: the next blocks then begin
    // where the huge pages do, not in small pages faulted one by one (two thirds of `info`'s
    // faults). Its pages are never touched, so they cost no memory.
    const auto probeAt = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    if (advised.empty() || start - probeAt <= kChunkHeader) {
        return advised;
    }
    void* room = std::malloc(start - probeAt - kChunkHeader);
    if (reinterpret_cast<uintptr_t>(room) != probeAt) {
        std::free(room);  // placed elsewhere, or not given: no room is kept
        return advised;
    }
    roomBelowHugePages = room;
    // The probe's end was marked in the range's first huge page when it was still in small
    // pages; that page alone would keep the whole first 2 MiB in small pages. Nothing lies there
    // now, so it goes, and the next fault there takes a huge page.
    if (advised.size() >= kHugePage) {
        ::madvise(advised.data(), kHugePage, MADV_DONTNEED);
    }
    return advised;
}

}  // namespace veldmark
