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
