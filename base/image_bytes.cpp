#include "base/image_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace veldmark::image_pages {
namespace {

size_t WholeHugePages(size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* Take(size_t bytes) {
    // Whole huge pages from a 2 MiB boundary: the reservation's slack before and after goes back.
    const size_t length = WholeHugePages(bytes);
    if (length < bytes || length + kHugePage < length) {
        return nullptr;
    }
    auto* mapped = static_cast<uint8_t*>(::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const size_t skip = ((start + kHugePage - 1) & ~(kHugePage - 1)) - start;
    if (skip != 0) {
        ::munmap(mapped, skip);
    }
    if (kHugePage - skip != 0) {
        ::munmap(mapped + skip + length, kHugePage - skip);
    }
    uint8_t* at = mapped + skip;
    // Both are hints: without them the memory is the same, its pages faulted in one by one.
    ::madvise(at, length, MADV_HUGEPAGE);
    ::madvise(at, length, MADV_POPULATE_WRITE);
    return at;
}

void Give(void* at, size_t bytes) {
    ::munmap(at, WholeHugePages(bytes));
}

}  // namespace veldmark::image_pages

namespace veldmark {

size_t GiveBackPages(ImageBytes& image, size_t from, size_t to) {
    using image_pages::kHugePage;
    // Taken at a 2 MiB boundary in whole huge pages: offsets in it are offsets from a boundary.
    if (image.capacity() < image_pages::kLargeBytes) {
        return 0;
    }
    to = std::min(to, image.size());
    const size_t first = (from + kHugePage - 1) / kHugePage * kHugePage;
    const size_t end = to / kHugePage * kHugePage;
    if (first >= end || ::madvise(image.data() + first, end - first, MADV_DONTNEED) != 0) {
        return 0;
    }
    return end - first;
}

}  // namespace veldmark
