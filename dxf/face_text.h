#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/corner_texts.h"

namespace veldmark {

// The text of a 3DFACE's corner: " 10\nx\n 20\ny\n 30\nz\n", the numbers the tree's writers'
// fixed-point text (printf's "%f", byte for byte), as corner 0; FaceText numbers it.
struct DxfCorner {
    static constexpr size_t kLongest = 3 * (4 + kFixedTextMax);

    static char* Put(char* out, const Vec3& point);
};

// The groups of a 3DFACE between its handle and its corners (owner, subclasses, layer), one
// text for each layer of the table; made once, for every thread that writes faces.
struct FaceHeads {
    // `owner` is the handle of the block record the faces belong to (the model space's, or a
    // block's).
    FaceHeads(uint64_t owner, const std::vector<std::string>& layers);

    std::vector<std::string> texts;
    size_t faceBytes = 0;  // the most one face takes
};

// The text of 3DFACE entities, the bulk of a drawing, made as the tree's writers make theirs:
// each distinct corner of a leaf formatted once and copied after.
class FaceText {
public:
    explicit FaceText(const FaceHeads& heads) : heads_(&heads) {}

    // The most one face takes.
    size_t faceBytes() const { return heads_->faceBytes; }

    // Forgets the corners of the last leaf; `triangles` of `leaf` are to be written.
    void BeginLeaf(const LeafTriangles& leaf, size_t triangles) {
        corners_.BeginLeaf(leaf, triangles);
    }

    // Writes triangle `index` of `leaf` (which began) as a 3DFACE with handle `handle` on
    // layer `layer` (of the heads' table) at `out`, which has room for faceBytes(): its points
    // last to first, as the tree's writers write them, and the fourth corner the third again.
    // Returns the end of its text.
    char* Put(char* out, uint64_t handle, uint32_t layer, const LeafTriangles& leaf, size_t index);

private:
    const FaceHeads* heads_;
    CornerTexts<DxfCorner> corners_;
};

}  // namespace veldmark
