#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/fixed_text.h"
#include "scene/node.h"

namespace veldmark {

// The text of 3DFACE entities, the bulk of a drawing, made as fast as the seed's writers make
// theirs: the corners' numbers in the seed's fixed-point text (printf's "%f", byte for byte),
// each distinct corner of a leaf formatted once and copied after.
class FaceText {
public:
    // The most a corner takes: four group codes and three numbers.
    static constexpr size_t kCornerBytes = 3 * (4 + kFixedTextMax);

    // `owner` is the handle of the block record the faces belong to (the model space's, or a
    // block's); `layers` holds a layer name for each key the faces are given.
    FaceText(uint64_t owner, const std::vector<std::string>& layers);

    // The most one face takes.
    size_t faceBytes() const { return faceBytes_; }

    // Forgets the corners of the last leaf and makes room for `triangles` more.
    void BeginLeaf(size_t triangles);

    // Writes one 3DFACE with handle `handle` on the layer of `key` at `out`, which has room for
    // faceBytes(): the triangle's points last to first, as the seed's writers write them, and
    // the fourth corner the third again. Returns the end of its text.
    char* Put(char* out, uint64_t handle, uint32_t key, const Triangle& triangle);

private:
    // " 1k\nX\n 2k\nY\n 3k\nZ\n" for corner k, the digits after the first column set per use.
    char* PutCorner(char* out, const Point& point, char corner);

    struct Key {
        uint32_t bits[3];
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key{};
        uint32_t text = 0;   // where its text starts in texts_
        uint8_t length = 0;  // 0: an empty slot
        uint8_t second = 0;  // the offset of the second group code's digit
        uint8_t third = 0;   // and of the third's
    };
    static size_t Hash(const Key& key);

    std::vector<std::string> heads_;  // by key: the groups between the handle and the corners
    size_t faceBytes_ = 0;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::vector<char> texts_;
    Slot last_;  // the slot of the corner written last
};

}  // namespace veldmark
