#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/corner_texts.h"

namespace veldmark {

// The text of a 3DFACE's corner: " 10\nx\n 20\ny\n 30\nz\n", the numbers the seed's fixed-point
// text (printf's "%f", byte for byte), as corner 0; FaceText numbers it.
struct DxfCorner {
    static constexpr size_t kLongest = 3 * (4 + kFixedTextMax);

    static char* Put(char* out, const Point& point);
};

// The text of 3DFACE entities, the bulk of a drawing, made as the seed's writers make theirs:
// each distinct corner of a leaf formatted once and copied after.
class FaceText {
public:
    // `owner` is the handle of the block record the faces belong to (the model space's, or a
    // block's); `layers` holds a layer name for each key the faces are given.
    FaceText(uint64_t owner, const std::vector<std::string>& layers);

    // The most one face takes.
    size_t faceBytes() const { return faceBytes_; }

    // Forgets the corners of the last leaf; `triangles` of `leaf` are to be written.
    void BeginLeaf(const LeafTriangles& leaf, size_t triangles) {
        corners_.BeginLeaf(leaf, triangles);
    }

    // Writes triangle `index` of `leaf` (which began) as a 3DFACE with handle `handle` on the
    // layer of `key` at `out`, which has room for faceBytes(): its points last to first, as the
    // seed's writers write them, and the fourth corner the third again. Returns the end of its
    // text.
    char* Put(char* out, uint64_t handle, uint32_t key, const LeafTriangles& leaf, size_t index);

private:
    std::vector<std::string> heads_;  // by key: the groups between the handle and the corners
    size_t faceBytes_ = 0;
    CornerTexts<DxfCorner> corners_;
};

}  // namespace veldmark
