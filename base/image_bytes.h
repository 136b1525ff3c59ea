#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace veldmark {

// The memory of a whole file's image: its bytes as read, or an archive's entry as inflated.
// From kLargeBytes on it is taken from the system at a 2 MiB boundary, in huge pages where the
// system gives them, with its page tables filled in one call: a fresh 3 MiB buffer would
// otherwise cost a fault for each of its 768 small pages, about a millisecond on a virtual
// machine, which is as long as reading the file. Smaller images come from the heap.
namespace image_pages {
inline constexpr size_t kHugePage = size_t{2} << 20;
inline constexpr size_t kLargeBytes = kHugePage;
// Null when the system gives no memory.
void* Take(size_t bytes);
void Give(void* at, size_t bytes);
}  // namespace image_pages

// A resize does not clear what it grows by (as DefaultInitAllocator): every byte must be
// written before it is read, as a read or an inflate writes them.
template <typename T>
class ImageAllocator {
public:
    using value_type = T;

    ImageAllocator() = default;
    template <typename U>
    ImageAllocator(const ImageAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        const size_t bytes = count * sizeof(T);
        if (bytes < image_pages::kLargeBytes) {
            return std::allocator<T>().allocate(count);
        }
        void* at = image_pages::Take(bytes);
        if (at == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(at);
    }
    void deallocate(T* at, size_t count) noexcept {
        if (count * sizeof(T) < image_pages::kLargeBytes) {
            std::allocator<T>().deallocate(at, count);
        } else {
            image_pages::Give(at, count * sizeof(T));
        }
    }

    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(static_cast<Args&&>(args)...);
    }

    friend bool operator==(const ImageAllocator&, const ImageAllocator&) { return true; }
};

using ImageBytes = std::vector<uint8_t, ImageAllocator<uint8_t>>;

// Gives the system back the whole huge pages within bytes [from, to) of an image taken from
// the system (from kLargeBytes on; a smaller one keeps its bytes): they read as zero from then
// on, and no longer count in the process's memory. The bytes given back.
size_t GiveBackPages(ImageBytes& image, size_t from, size_t to);

}  // namespace veldmark
