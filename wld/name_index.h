#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace veldmark {

// The first fragment of each name: a table with open addressing over texts that the fragments
// own, made once for the records a file can hold, so that indexing thousands of names costs
// no allocation per name.
class NameIndex {
public:
    // Empties the index and makes room for `names` names.
    void Reset(size_t names);
    // Enters `number` under `name`, unless an earlier fragment has that name.
    void Add(std::string_view name, uint32_t number);
    // The number entered under `name`; 0 when there is none.
    uint32_t Find(std::string_view name) const;

private:
    // A slot holds the number and the hash; its name, looked at only when the hashes match,
    // stands at the same place of names_.
    struct Slot {
        uint32_t number = 0;  // 0: an empty slot
        uint32_t hash = 0;
    };
    static uint32_t Hash(std::string_view name);
    size_t SlotOf(std::string_view name, uint32_t hash) const;

    std::vector<Slot> slots_;
    std::unique_ptr<std::string_view[]> names_;
    size_t used_ = 0;
};

}  // namespace veldmark
