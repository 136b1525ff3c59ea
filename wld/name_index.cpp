#include "wld/name_index.h"

#include <bit>

namespace veldmark {

void NameIndex::Reset(size_t names) {
    // At most half full, a power of two in size.
    slots_.assign(std::bit_ceil(2 * names + 2), Slot{});
    used_ = 0;
}

uint32_t NameIndex::Hash(std::string_view name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

size_t NameIndex::SlotOf(std::string_view name, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].number != 0 && (slots_[at].hash != hash || slots_[at].name != name)) {
        at = (at + 1) & mask;
    }
    return at;
}

void NameIndex::Add(std::string_view name, uint32_t number) {
    if (2 * (used_ + 1) > slots_.size()) {
        // More names than the index was made for: double it and enter them again.
        std::vector<Slot> old = std::move(slots_);
        Reset(old.size());
        for (const Slot& slot : old) {
            if (slot.number != 0) {
                Add(slot.name, slot.number);
            }
        }
    }
    const uint32_t hash = Hash(name);
    Slot& slot = slots_[SlotOf(name, hash)];
    if (slot.number == 0) {
        slot = {name, number, hash};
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
