#include "wld/memory_stream.h"

#include "base/text.h"

namespace veldmark {

namespace {
constexpr uint32_t kGrowthStep = 1024;
}

MemoryStream::MemoryStream(uint8_t* memory, uint32_t length)
    : data(memory),
      size(memory ? length : 0),
      capacity(memory ? length : 0),
      mayGrow(memory == nullptr),
      writable_(memory) {}

MemoryStream::MemoryStream(const uint8_t* body, uint32_t length)
    : data(body), size(length), capacity(length), mayGrow(false) {}

void MemoryStream::Skip(uint32_t count) {
    if (failed_ || count > Remaining()) {
        Short(count, "field");
        return;
    }
    position += count;
}

bool MemoryStream::Short(uint64_t count, const char* what) {
    if (failed_) {
        return false;
    }
    return Fail(LoadError::kBodyTooShort,
                Format("%s at body offset %u needs %llu bytes, %u left", what, position,
                       static_cast<unsigned long long>(count), Remaining()));
}

bool MemoryStream::Fits(uint64_t count, uint64_t unitBytes, const char* what) {
    if (failed_) {
        return false;
    }
    // Dividing the room keeps the test free of overflow: with 100 bytes left and units of 12, 8
    // entries pass and 9 are refused.
    if (unitBytes != 0 && count > Remaining() / unitBytes) {
        // The product can pass 2^64 (2^32 entries of 2^34 bytes each), so it is not an integer.
        const long double need = static_cast<long double>(count) * unitBytes;
        return Fail(
            LoadError::kCountTooLarge,
            Format("%s of %llu entries at body offset %u needs at least %.0Lf bytes, %u left", what,
                   static_cast<unsigned long long>(count), position, need, Remaining()));
    }
    return true;
}

bool MemoryStream::Fail(LoadError kind, std::string reason) {
    if (!failed_) {
        failed_ = true;
        failureKind_ = kind;
        failure_ = std::move(reason);
    }
    return false;
}

bool MemoryStream::AtEnd() {
    if (failed_) {
        return false;
    }
    if (position != size) {
        return Fail(LoadError::kBytesLeftOver,
                    Format("%u bytes left over after the last field at body offset %u",
                           size - position, position));
    }
    return true;
}

bool MemoryStream::AtEndAligned() {
    if (failed_) {
        return false;
    }
    // Position 5 rounds up to 8, and 8 stays 8; 64 bits keep the sum from wrapping near the top of
    // the range. The padding's values are not looked at.
    const uint64_t padded = (uint64_t{position} + 3) & ~uint64_t{3};
    if (padded > size) {
        return Fail(LoadError::kBodyTooShort,
                    Format("body of %u bytes ends before the %u padding bytes after offset %u",
                           size, static_cast<uint32_t>(padded - position), position));
    }
    position = static_cast<uint32_t>(padded);
    return AtEnd();
}

bool MemoryStream::MakeRoom(uint32_t count) {
    const uint64_t needed = uint64_t{position} + count;
    // `writable_` is null for a read-only body, which is refused even where the bytes would fit,
    // and for a growing buffer that has no storage yet.
    if (needed <= capacity && writable_ != nullptr) {
        return true;
    }
    if (!mayGrow) {
        return false;
    }
    // Whole steps of 1024 bytes; one step always, more when a single run needs them.
    const uint64_t missing = needed > capacity ? needed - capacity : 1;
    // At capacity 1024 and position 1000, 100 more bytes miss 76 and add one step; 3000 more miss
    // 2976 and add three.
    const uint64_t grown = capacity + (missing + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (grown > UINT32_MAX) {
        return false;
    }
    // Resizing may move the block, so both pointers are taken anew, and spans from an earlier
    // Bytes() no longer hold.
    storage_.resize(grown);
    writable_ = storage_.data();
    data = writable_;
    capacity = static_cast<uint32_t>(grown);
    return true;
}

void MemoryStream::Append(const void* bytes, uint32_t count) {
    if (!MakeRoom(count)) {
        return;
    }
    if (count != 0) {
        std::memcpy(writable_ + position, bytes, count);
    }
    position += count;
    if (size < position) {
        size = position;
    }
}

}  // namespace veldmark
