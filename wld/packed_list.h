#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace veldmark {

// A view of `size()` records of T laid out in a body as in memory, wherever they stand: bodies
// may start at any byte of a file, so the records are copied out one by one as they are read,
// never dereferenced in place. The view lives as long as the bytes it views.
template <typename T>
class PackedList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    // Records by value, in order.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T;

        Iterator() = default;
        explicit Iterator(const uint8_t* at) : at_(at) {}
        T operator*() const { return Read(at_); }
        Iterator& operator++() {
            at_ += sizeof(T);
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        const uint8_t* at_ = nullptr;
    };

    PackedList() = default;
    PackedList(const uint8_t* bytes, size_t count) : bytes_(bytes), size_(count) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The first byte of the first record.
    const uint8_t* data() const { return bytes_; }
    // Record `index`, below size().
    T operator[](size_t index) const { return Read(bytes_ + index * sizeof(T)); }
    T front() const { return (*this)[0]; }
    T back() const { return (*this)[size_ - 1]; }
    // The first `count` records, count at most size().
    PackedList first(size_t count) const { return {bytes_, count}; }
    Iterator begin() const { return Iterator(bytes_); }
    Iterator end() const { return Iterator(bytes_ + size_ * sizeof(T)); }

private:
    static T Read(const uint8_t* at) {
        T record;
        std::memcpy(&record, at, sizeof record);
        return record;
    }

    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace veldmark
