#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace veldmark {

// Small blocks taken from 32 MiB pieces of memory of our own in huge pages, for the many small
// vectors of a large model: past the heap's first 64 MiB (base/huge_page_heap) the heap and the
// threads' arenas give them in small pages, and at 10^7 triangles a thread faults 30,000 of
// them while it builds meshes. Each thread fills a piece of its own from the front; a freed
// block's bytes are not reused, and a piece goes back to the system when its last block is
// freed and its thread has moved on. Only blocks up to kLargestBlock come from the pool, and
// only once a program has turned it on (veldmark-cli does, when its heap took huge pages):
// elsewhere, and under sanitizers, every block comes from the heap, whose checks then see them.
namespace huge_page_pool {
inline constexpr size_t kPieceBytes = size_t{32} << 20;
inline constexpr size_t kLargestBlock = size_t{1} << 20;

// Turns the pool on for the blocks taken from then on; false where it cannot be (a sanitizer's
// build). Blocks taken before are still given back to the heap.
bool TurnOn();
bool On();
// Null when the pool is off or the system gives no memory: the block then comes from the heap.
void* Take(size_t bytes);
// False when `at` was not taken from the pool.
bool Give(void* at);
// The bytes of the pieces held from the system, for tests.
size_t HeldBytes();
}  // namespace huge_page_pool

template <typename T>
class HugePageAllocator {
public:
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (count * sizeof(T) <= huge_page_pool::kLargestBlock) {
            if (void* at = huge_page_pool::Take(count * sizeof(T))) {
                return static_cast<T*>(at);
            }
        }
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* at, size_t count) noexcept {
        if (count * sizeof(T) > huge_page_pool::kLargestBlock || !huge_page_pool::Give(at)) {
            std::allocator<T>().deallocate(at, count);
        }
    }

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }
};

// A vector of a model's mesh (positions, normals, indices ...).
template <typename T>
using PooledVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace veldmark
