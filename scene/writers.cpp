// The SCR and OBJ writers: every triangle of the tree, in the order the split planes and the
// view direction give, its points last to first.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "scene/fixed_text.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "scene/walk.h"

namespace veldmark {
namespace {

template <size_t N>
char* Put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The text of the corners of the leaf being written, "x<sep>y<sep>z" with the separator of
// the format. The triangles of a mesh share their corners: in the real zone, 71% of all corners
// come again within their leaf, and are copied from here instead of being formatted again.
// Corners match by the bits of their coordinates, so the text is always what formatting gives.
template <char kSeparator>
class CornerTexts {
public:
    // The longest corner text: three numbers and two separators.
    static constexpr size_t kLongest = 3 * (kFixedTextMax - 1) + 2;

    // Forgets the last leaf's corners and makes room for a leaf of `triangles` triangles.
    void BeginLeaf(size_t triangles) {
        const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * 3 * triangles));
        if (slots_.size() < slots) {
            slots_.resize(slots);
        }
        mask_ = slots - 1;
        std::fill_n(slots_.begin(), slots, Slot{});
        texts_.clear();
    }

    // Writes the corner's text at `out`, which has room for kLongest bytes.
    char* Put(char* out, const Point& point) {
        Key key;
        std::memcpy(key.bits, &point, sizeof key.bits);
        size_t at = Hash(key) & mask_;
        while (slots_[at].length != 0) {
            const Slot& slot = slots_[at];
            if (slot.key == key) {
                std::memcpy(out, texts_.data() + slot.text, slot.length);
                return out + slot.length;
            }
            at = (at + 1) & mask_;
        }
        char* end = WriteFixed6(out, point.x);
        *end++ = kSeparator;
        end = WriteFixed6(end, point.y);
        *end++ = kSeparator;
        end = WriteFixed6(end, point.z);

        const auto length = static_cast<uint32_t>(end - out);
        slots_[at] = {key, static_cast<uint32_t>(texts_.size()), length};
        texts_.insert(texts_.end(), out, end);
        return end;
    }

private:
    struct Key {
        uint32_t bits[3];
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key{};
        uint32_t text = 0;    // where its text starts in texts_
        uint32_t length = 0;  // 0: an empty slot (no corner's text is empty)
    };
    static size_t Hash(const Key& key) {
        uint64_t hash = (uint64_t{key.bits[0]} << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
        hash ^= key.bits[2] * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(hash ^ (hash >> 29));
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::vector<char> texts_;
};

// One triangle's block, its points last to first:
//   SCR: "3DFACE\n" and "%f,%f,%f\n" for each point, then "\n\n";
//   OBJ: "v %f %f %f\n" for each point, then "f -3 -2 -1\n\n\n".
template <bool kObj>
using CornersOf = CornerTexts<kObj ? ' ' : ','>;

template <bool kObj>
char* PutBlock(char* out, const Triangle& triangle, CornersOf<kObj>& corners) {
    if constexpr (!kObj) {
        out = Put(out, "3DFACE\n");
    }
    for (int k = 2; k >= 0; --k) {
        if constexpr (kObj) {
            out = Put(out, "v ");
        }
        out = corners.Put(out, triangle[k]);
        *out++ = '\n';
    }
    if constexpr (kObj) {
        return Put(out, "f -3 -2 -1\n\n\n");
    }
    return Put(out, "\n\n");
}

// The room a block may take: every corner's line with its longest text, and the fixed lines.
constexpr size_t kBlockBytes = 3 * (CornerTexts<' '>::kLongest + 3) + 16;

}  // namespace

// Leaves write their triangles last to first, in the order of VisitLeavesInViewOrder.
template <typename WriteLeaf>
void Scene::Walk(const Node* node, WriteLeaf&& writeLeaf) {
    VisitLeavesInViewOrder(node, viewDirection, [&](const Node& leaf) {
        writeLeaf(leaf.polygons);
        verticesSaved += static_cast<int32_t>(3 * leaf.polygons.size());
    });
}

namespace {

// A leaf's triangles, last to first, as many blocks at a time as the buffer has room for.
template <bool kObj>
void WriteTriangles(TextSink& out, const std::vector<Triangle>& triangles,
                    CornersOf<kObj>& corners) {
    corners.BeginLeaf(triangles.size());
    auto triangle = triangles.rbegin();
    while (triangle != triangles.rend()) {
        char* at = out.Reserve(kBlockBytes);
        const auto batch = static_cast<std::ptrdiff_t>(std::min<size_t>(
            static_cast<size_t>(triangles.rend() - triangle), out.Room() / kBlockBytes));
        for (const auto end = triangle + batch; triangle != end; ++triangle) {
            at = PutBlock<kObj>(at, *triangle, corners);
        }
        out.Commit(at);
    }
}

}  // namespace

void Scene::WriteScr(TextSink& out, const Node* node) {
    CornersOf<false> corners;
    Walk(node, [&](const std::vector<Triangle>& triangles) {
        WriteTriangles<false>(out, triangles, corners);
    });
}

void Scene::WriteObj(TextSink& out, const Node* node) {
    CornersOf<true> corners;
    Walk(node, [&](const std::vector<Triangle>& triangles) {
        WriteTriangles<true>(out, triangles, corners);
    });
}

bool Scene::WriteScr(std::FILE* file, const Node* node, int* writeError) {
    TextSink out(file);
    WriteScr(out, node);
    const bool written = out.Finish();
    if (writeError != nullptr) {
        *writeError = out.error();
    }
    return written;
}

bool Scene::WriteObj(std::FILE* file, const Node* node, int* writeError) {
    TextSink out(file);
    WriteObj(out, node);
    const bool written = out.Finish();
    if (writeError != nullptr) {
        *writeError = out.error();
    }
    return written;
}

}  // namespace veldmark
