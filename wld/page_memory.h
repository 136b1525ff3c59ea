#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace veldmark {

// Memory taken from the system in whole pages, with the page tables filled in one call. A
// fresh page costs a fault when it is first touched, and on a virtual machine a fault costs
// microseconds: for megabytes that are sure to be used, one call that fills them all is
// several times cheaper.

// A file mapped read-only, its pages read in and mapped at once. Only a file that can be read
// whole so is mapped: a read error while the pages come in leaves no mapping behind, where a
// plain mapping would stop the program at the first page it could not read.
class MappedFile {
public:
    // Whether a file is wanted, from its first `kHeadBytes` bytes (fewer when it is shorter)
    // and its size: asked before anything is mapped or read beyond them.
    static constexpr size_t kHeadBytes = 64;
    using Wanted = std::function<bool(std::span<const uint8_t> head, uint64_t size)>;

    // The file at `path` if it is a regular file of at least `smallest` bytes that `wanted`
    // takes and that maps and reads whole; null otherwise, and the caller reads it as any other.
    static std::unique_ptr<MappedFile> Map(const std::filesystem::path& path, uint64_t smallest,
                                           const Wanted& wanted);
    // Takes over a mapping of `size` bytes at `at`.
    MappedFile(void* at, size_t size) : at_(at), size_(size) {}
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(at_), size_}; }

private:
    void* at_;
    size_t size_;
};

// Writable memory of `size` bytes, zeroed, its pages in place; or, should the system not give
// it so, from the heap.
class FilledPages {
public:
    // From this size on the memory may come in huge pages, which cost far less per byte to fill
    // than small ones.
    static constexpr size_t kHugePage = size_t{2} << 20;

    explicit FilledPages(size_t size);
    ~FilledPages();
    FilledPages(const FilledPages&) = delete;
    FilledPages& operator=(const FilledPages&) = delete;

    void* data() const { return at_; }
    size_t size() const { return size_; }

private:
    void* at_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<std::byte[]> heap_;
};

}  // namespace veldmark
