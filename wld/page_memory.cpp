#include "wld/page_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldmark {

std::unique_ptr<MappedFile> MappedFile::Map(const std::filesystem::path& path, uint64_t smallest,
                                            const Wanted& wanted) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    void* at = MAP_FAILED;
    size_t size = 0;
    uint8_t head[kHeadBytes];
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<uint64_t>(status.st_size) >= smallest) {
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        if (got > 0 &&
            wanted({head, static_cast<size_t>(got)}, static_cast<uint64_t>(status.st_size))) {
            size = static_cast<size_t>(status.st_size);
            at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        }
    }
    ::close(fd);
    if (at == MAP_FAILED) {
        return nullptr;
    }
    // Reads every page in now, and says so when one cannot be read (a short file, a disk
    // error), where touching that page later would end the program.
    if (::madvise(at, size, MADV_POPULATE_READ) != 0) {
        ::munmap(at, size);
        return nullptr;
    }
    return std::make_unique<MappedFile>(at, size);
}

MappedFile::~MappedFile() {
    ::munmap(at_, size_);
}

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
