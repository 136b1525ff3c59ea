#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "wld/load_error.h"
#include "wld/packed_list.h"

namespace veldmark {

static_assert(std::endian::native == std::endian::little,
              "WLD records are little-endian and are copied to memory as they are");

// One record type serves as the read side of a fragment body (ReadCursor) and as the output
// side of Write (WriteBuffer).
//
// Reading never passes `size`: a read that does not fit reads nothing, yields zero and marks
// the stream as failed with the place and the reason, and every later read fails too. A
// decoder therefore reads its fields one after the other and learns of a short body at its
// final whole-body test (AtEnd), which also catches bytes left over.
//
// Writing follows the room rule: a fixed record drops a value that does not fit, whole and
// silently; a growing one adds 1024 bytes to its capacity (as many times as needed).
class MemoryStream {
public:
    // A growing output buffer that owns its memory.
    MemoryStream() = default;
    // A fixed record over writable memory it does not own; (nullptr, 0) makes a growing one.
    MemoryStream(uint8_t* memory, uint32_t length);
    // A cursor over a body it does not own; it takes no writes.
    MemoryStream(const uint8_t* body, uint32_t length);
    explicit MemoryStream(std::span<const uint8_t> body)
        : MemoryStream(body.data(), static_cast<uint32_t>(body.size())) {}

    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    const uint8_t* data = nullptr;
    uint32_t position = 0;  // next byte to read or write
    uint32_t size = 0;      // end of the valid data
    uint32_t capacity = 0;  // bytes available at `data`
    bool mayGrow = true;

    // Reading.
    uint32_t Remaining() const { return position < size ? size - position : 0; }
    uint32_t U32() { return Scalar<uint32_t>(); }
    int32_t I32() { return Scalar<int32_t>(); }
    uint16_t U16() { return Scalar<uint16_t>(); }
    float F32() { return Scalar<float>(); }
    void Skip(uint32_t count);
    // Copies `count` bytes out of the body; false (and nothing copied) when they do not fit.
    bool Take(void* out, uint64_t count) {
        if (failed_ || count > Remaining()) {
            return Short(count, "field");
        }
        std::memcpy(out, data + position, count);
        position += static_cast<uint32_t>(count);
        return true;
    }
    // Copies a list of `count` records laid out in the body as in memory, as one block.
    template <typename T, typename Allocator>
    bool TakeList(std::vector<T, Allocator>& out, uint64_t count, const char* what);
    // Views a list of `count` records laid out in the body as in memory, where they stand: the
    // view lives as long as the body. A list that does not stand at an address aligned for T
    // (bodies may start at any byte of a file) is copied to `arena` first, so that the view
    // always holds real, aligned elements.
    template <typename T>
    bool TakeView(std::span<const T>& out, uint64_t count, const char* what,
                  std::pmr::memory_resource* arena);
    // Views a list of `count` records where they stand, aligned or not (see PackedList): nothing
    // is copied.
    template <typename T>
    bool TakePacked(PackedList<T>& out, uint64_t count, const char* what) {
        const uint64_t bytes = count * sizeof(T);
        if (failed_ || bytes > Remaining()) {
            return Short(bytes, what);
        }
        out = count == 0 ? PackedList<T>() : PackedList<T>(data + position, count);
        position += static_cast<uint32_t>(bytes);
        return true;
    }
    // Checks that `count` elements of at least `unitBytes` each can still fit, before anything
    // is allocated for them.
    bool Fits(uint64_t count, uint64_t unitBytes, const char* what);
    // Records why the read failed (the first reason counts) and returns false.
    bool Fail(LoadError kind, std::string reason);
    // The whole-body test: true when nothing failed and the cursor stands at the end.
    bool AtEnd();
    // The whole-body test after rounding the position up to a multiple of 4.
    bool AtEndAligned();
    bool Failed() const { return failed_; }
    const std::string& Failure() const { return failure_; }
    LoadError FailureKind() const { return failureKind_; }

    // Writing.
    bool Ensure(uint32_t count) { return MakeRoom(count); }
    void PutU32(uint32_t value) { Append(&value, sizeof value); }
    void PutU16(uint16_t value) { Append(&value, sizeof value); }
    void PutF32(float value) { Append(&value, sizeof value); }
    void Append(const void* bytes, uint32_t count);
    std::span<const uint8_t> Bytes() const { return {data, size}; }

private:
    template <typename T>
    T Scalar() {
        T value{};
        if (!failed_ && sizeof value <= Remaining()) {
            std::memcpy(&value, data + position, sizeof value);
            position += sizeof value;
        } else {
            Short(sizeof value, "field");
        }
        return value;
    }
    bool Short(uint64_t count, const char* what);
    bool MakeRoom(uint32_t count);

    uint8_t* writable_ = nullptr;
    std::vector<uint8_t> storage_;
    bool failed_ = false;
    std::string failure_;
    LoadError failureKind_ = LoadError::kNone;
};

using ReadCursor = MemoryStream;
using WriteBuffer = MemoryStream;

template <typename T, typename Allocator>
bool MemoryStream::TakeList(std::vector<T, Allocator>& out, uint64_t count, const char* what) {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint64_t bytes = count * sizeof(T);
    if (failed_ || bytes > Remaining()) {
        return Short(bytes, what);
    }
    if constexpr (sizeof(T) == 1 && std::is_same_v<Allocator, std::allocator<T>>) {
        // One copy, without clearing the bytes first. (A vector with another allocator
        // constructs its elements one by one here: it takes the two steps below.)
        out.assign(reinterpret_cast<const T*>(data + position),
                   reinterpret_cast<const T*>(data + position + bytes));
    } else {
        out.resize(count);
        if (bytes != 0) {
            std::memcpy(out.data(), data + position, bytes);
        }
    }
    position += static_cast<uint32_t>(bytes);
    return true;
}

template <typename T>
bool MemoryStream::TakeView(std::span<const T>& out, uint64_t count, const char* what,
                            std::pmr::memory_resource* arena) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    const uint64_t bytes = count * sizeof(T);
    if (failed_ || bytes > Remaining()) {
        return Short(bytes, what);
    }
    const uint8_t* at = data + position;
    if (count == 0) {
        out = {};
    } else if (reinterpret_cast<uintptr_t>(at) % alignof(T) == 0) {
        // The bytes of the body provide the storage of the elements (as memcpy'd bytes would).
        out = {reinterpret_cast<const T*>(at), static_cast<size_t>(count)};
    } else {
        void* copy = arena->allocate(bytes, alignof(T));
        std::memcpy(copy, at, bytes);
        out = {static_cast<const T*>(copy), static_cast<size_t>(count)};
    }
    position += static_cast<uint32_t>(bytes);
    return true;
}

}  // namespace veldmark
