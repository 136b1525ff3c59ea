#include "wld/page_memory.h"

#include <sys/mman.h>

namespace veldmark {

FilledPages::FilledPages(size_t size) : size_(size) {
    if (size == 0) {
        return;
    }
    // From 2 MiB on, the memory starts at a 2 MiB boundary, and the system may give it in huge
    // pages: one fault, and one clearing, for each 2 MiB.
    const size_t reserved = size >= kHugePage ? size + kHugePage : size;
    auto* mapped = static_cast<uint8_t*>(
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    void* at = mapped;
    if (mapped != MAP_FAILED && reserved != size) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        const size_t skip = ((start + kHugePage - 1) & ~(kHugePage - 1)) - start;
        if (skip != 0) {
            ::munmap(mapped, skip);
        }
        ::munmap(mapped + skip + size, reserved - skip - size);
        at = mapped + skip;
        ::madvise(at, size / kHugePage * kHugePage, MADV_HUGEPAGE);
    }
    if (at != MAP_FAILED) {
        if (::madvise(at, size, MADV_POPULATE_WRITE) == 0) {
            at_ = at;
            mapped_ = true;
            return;
        }
        ::munmap(at, size);
    }
    heap_ = std::make_unique<std::byte[]>(size);
    at_ = heap_.get();
}

FilledPages::~FilledPages() {
    if (mapped_) {
        ::munmap(at_, size_);
    }
}

}  // namespace veldmark
