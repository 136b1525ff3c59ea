#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace veldmark {

// An allocator whose containers default-initialise what they grow by instead of
// value-initialising it: a resize of bytes leaves them as the heap gives them, not zeroed. For
// memory that is written whole before it is read, where clearing it first would touch every
// page once more.
template <typename T, typename Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
    using Traits = std::allocator_traits<Base>;

public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };

    using Base::Base;

    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        Traits::construct(static_cast<Base&>(*this), at, std::forward<Args>(args)...);
    }
};

// Bytes that a resize does not clear: every byte must be written before it is read.
using UnclearedBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

}  // namespace veldmark
