#include "base/huge_page_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace veldmark::huge_page_pool {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kAlignment = alignof(std::max_align_t);
// Enough for every piece a program could hold at once here: 64 of them are 2 GiB of blocks.
constexpr size_t kMaxPieces = 64;

// The front of a piece, on its first page. `live` counts its blocks, and one more while its
// thread still fills it.
struct Piece {
    std::atomic<size_t> live{1};
};

std::atomic<bool> turnedOn{false};
std::atomic<size_t> heldBytes{0};
// The pieces held, by their start (null where none): a block is the pool's when its piece is
// here. Pieces start at a multiple of kPieceBytes.
std::array<std::atomic<uintptr_t>, kMaxPieces> pieces{};

void Release(Piece* piece) {
    if (piece->live.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    const auto start = reinterpret_cast<uintptr_t>(piece);
    for (std::atomic<uintptr_t>& slot : pieces) {
        uintptr_t expected = start;
        if (slot.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
            break;
        }
    }
    ::munmap(piece, kPieceBytes);
    heldBytes.fetch_sub(kPieceBytes, std::memory_order_relaxed);
}

Piece* NewPiece() {
    // A piece at a multiple of its size, so that a block finds its piece by its address.
    auto* mapped = static_cast<uint8_t*>(::mmap(nullptr, 2 * kPieceBytes, PROT_READ | PROT_WRITE,
                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto base = reinterpret_cast<uintptr_t>(mapped);
    const size_t skip = ((base + kPieceBytes - 1) & ~(kPieceBytes - 1)) - base;
    if (skip != 0) {
        ::munmap(mapped, skip);
    }
    ::munmap(mapped + skip + kPieceBytes, kPieceBytes - skip);
    uint8_t* at = mapped + skip;
    for (std::atomic<uintptr_t>& slot : pieces) {
        uintptr_t expected = 0;
        if (slot.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(at),
                                         std::memory_order_acq_rel)) {
            // A hint: without it the pages are the same, faulted one by one.
            ::madvise(at, kPieceBytes, MADV_HUGEPAGE);
            heldBytes.fetch_add(kPieceBytes, std::memory_order_relaxed);
            return ::new (at) Piece;
        }
    }
    ::munmap(at, kPieceBytes);  // every slot taken: the heap gives the blocks
    return nullptr;
}

// The piece a thread fills, and how far; it lets go of it when the thread ends.
struct Filling {
    Piece* piece = nullptr;
    size_t used = 0;

    ~Filling() {
        if (piece != nullptr) {
            Release(piece);
        }
    }
};
thread_local Filling filling;

}  // namespace

bool TurnOn() {
    if (kSanitized) {
        return false;
    }
    turnedOn.store(true, std::memory_order_relaxed);
    return true;
}

bool On() {
    return turnedOn.load(std::memory_order_relaxed);
}

void* Take(size_t bytes) {
    if (!On()) {
        return nullptr;
    }
    bytes = (std::max<size_t>(bytes, 1) + kAlignment - 1) & ~(kAlignment - 1);
    if (filling.piece == nullptr || filling.used + bytes > kPieceBytes) {
        Piece* fresh = NewPiece();
        if (fresh == nullptr) {
            return nullptr;
        }
        if (filling.piece != nullptr) {
            Release(filling.piece);
        }
        filling.piece = fresh;
        filling.used = (sizeof(Piece) + kAlignment - 1) & ~(kAlignment - 1);
    }
    filling.piece->live.fetch_add(1, std::memory_order_relaxed);
    void* at = reinterpret_cast<uint8_t*>(filling.piece) + filling.used;
    filling.used += bytes;
    return at;
}

bool Give(void* at) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(at) & ~(kPieceBytes - 1);
    if (heldBytes.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    for (const std::atomic<uintptr_t>& slot : pieces) {
        if (slot.load(std::memory_order_acquire) == start) {
            Release(reinterpret_cast<Piece*>(start));
            return true;
        }
    }
    return false;
}

size_t HeldBytes() {
    return heldBytes.load(std::memory_order_relaxed);
}

}  // namespace veldmark::huge_page_pool
