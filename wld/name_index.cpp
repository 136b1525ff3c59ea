#include "wld/name_index.h"

#include <bit>
#include <cstring>

namespace veldmark {

void NameIndex::Reset(size_t names) {
    // At most half full, a power of two in size.
    const size_t size = std::bit_ceil(2 * names + 2);
    slots_.assign(size, Slot{});
    names_ = std::make_unique_for_overwrite<std::string_view[]>(size);
    used_ = 0;
}

uint32_t NameIndex::Hash(std::string_view name) {
    // Eight bytes at a time: names are short, and a zone has thousands of them.
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    const char* at = name.data();
    size_t left = name.size();
    for (; left >= 8; at += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    // The last bytes one at a time: a copy of a length known only here is a call of its own.
    uint64_t tail = 0;
    for (size_t i = 0; i < left; ++i) {
        tail |= uint64_t{static_cast<uint8_t>(at[i])} << (8 * i);
    }
    hash = (hash ^ tail) * kMultiplier;
    hash ^= hash >> 29;
    return static_cast<uint32_t>(hash);
}

size_t NameIndex::SlotOf(std::string_view name, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].number != 0 && (slots_[at].hash != hash || names_[at] != name)) {
        at = (at + 1) & mask;
    }
    return at;
}

void NameIndex::Add(std::string_view name, uint32_t number) {
    if (2 * (used_ + 1) > slots_.size()) {
        // More names than the index was made for: double it and enter them again.
        const std::vector<Slot> old = std::move(slots_);
        const std::unique_ptr<std::string_view[]> oldNames = std::move(names_);
        Reset(old.size());
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i].number != 0) {
                Add(oldNames[i], old[i].number);
            }
        }
    }
    const uint32_t hash = Hash(name);
    const size_t at = SlotOf(name, hash);
    if (slots_[at].number == 0) {
        slots_[at] = {number, hash};
        names_[at] = name;
        ++used_;
    }
}

uint32_t NameIndex::Find(std::string_view name) const {
    if (slots_.empty()) {
        return 0;
    }
    return slots_[SlotOf(name, Hash(name))].number;
}

}  // namespace veldmark
