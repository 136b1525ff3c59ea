// The SCR and OBJ writers: every triangle of the tree, in the order the split planes and the
// view direction give, its points last to first.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "scene/fixed_text.h"
#include "scene/ordered_text.h"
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

// The text of the vertices of the mesh that the leaf being written views, made once for each
// vertex it uses: by the vertex's number, which is cheaper than looking its point up.
template <char kSeparator>
class VertexTexts {
public:
    void BeginLeaf(const LeafTriangles::MeshView& mesh) {
        mesh_ = &mesh;
        slots_.assign(mesh.vertices.size(), Slot{});
        texts_.clear();
    }

    char* Put(char* out, uint16_t vertex) {
        Slot& slot = slots_[vertex];
        if (slot.length != 0) {
            std::memcpy(out, texts_.data() + slot.text, slot.length);
            return out + slot.length;
        }
        const Point point = PlaceVertex(mesh_->centre, mesh_->scale, mesh_->vertices[vertex]);
        char* end = WriteFixed6(out, point.x);
        *end++ = kSeparator;
        end = WriteFixed6(end, point.y);
        *end++ = kSeparator;
        end = WriteFixed6(end, point.z);
        slot = {static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(end - out)};
        texts_.insert(texts_.end(), out, end);
        return end;
    }

private:
    struct Slot {
        uint32_t text = 0;
        uint32_t length = 0;  // 0: not made yet
    };
    const LeafTriangles::MeshView* mesh_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<char> texts_;
};

// The corner texts of a writer: by vertex for a leaf that views a mesh, by point otherwise.
template <bool kObj>
struct CornersOf {
    static constexpr char kSeparator = kObj ? ' ' : ',';
    CornerTexts<kSeparator> points;
    VertexTexts<kSeparator> vertices;

    // Forgets the last leaf's corners; `triangles` of `leaf` are to be written.
    void BeginLeaf(const LeafTriangles& leaf, size_t triangles) {
        if (const auto* mesh = leaf.mesh()) {
            vertices.BeginLeaf(*mesh);
        } else {
            points.BeginLeaf(triangles);
        }
    }
};

// One triangle's block, its points last to first, `corner(out, k)` writing the text of point k:
//   SCR: "3DFACE\n" and "%f,%f,%f\n" for each point, then "\n\n";
//   OBJ: "v %f %f %f\n" for each point, then "f -3 -2 -1\n\n\n".
template <bool kObj, typename Corner>
char* PutBlock(char* out, Corner&& corner) {
    if constexpr (!kObj) {
        out = Put(out, "3DFACE\n");
    }
    for (int k = 2; k >= 0; --k) {
        if constexpr (kObj) {
            out = Put(out, "v ");
        }
        out = corner(out, k);
        *out++ = '\n';
    }
    if constexpr (kObj) {
        return Put(out, "f -3 -2 -1\n\n\n");
    }
    return Put(out, "\n\n");
}

// The room a block may take: every corner's line with its longest text, and the fixed lines.
constexpr size_t kBlockBytes = 3 * (CornerTexts<' '>::kLongest + 3) + 16;

// Writes `take` triangles of `leaf` in the order written (last to first), from the `skip`th
// on, at `out`; the corners' leaf has begun.
template <bool kObj>
char* PutTriangles(char* out, const LeafTriangles& leaf, size_t skip, size_t take,
                   CornersOf<kObj>& corners) {
    const size_t first = leaf.size() - 1 - skip;  // the first one written
    if (const auto* mesh = leaf.mesh()) {
        for (size_t n = 0; n < take; ++n) {
            const MeshPolygon& polygon = mesh->Polygon(first - n);
            const uint16_t vertex[3] = {polygon.vertex1, polygon.vertex2, polygon.vertex3};
            out = PutBlock<kObj>(
                out, [&](char* at, int k) { return corners.vertices.Put(at, vertex[k]); });
        }
        return out;
    }
    for (size_t n = 0; n < take; ++n) {
        const Triangle triangle = leaf[first - n];
        out = PutBlock<kObj>(out,
                             [&](char* at, int k) { return corners.points.Put(at, triangle[k]); });
    }
    return out;
}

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
void WriteTriangles(TextSink& out, const LeafTriangles& triangles, CornersOf<kObj>& corners) {
    corners.BeginLeaf(triangles, triangles.size());
    for (size_t written = 0; written < triangles.size();) {
        char* at = out.Reserve(kBlockBytes);
        const size_t batch = std::min(triangles.size() - written, out.Room() / kBlockBytes);
        out.Commit(PutTriangles<kObj>(at, triangles, written, batch, corners));
        written += batch;
    }
}

// The triangles of a piece of the output: from the leaf `first` on, starting `skip` triangles
// into it (counted in the order written), `count` triangles over as many leaves as they take.
struct Piece {
    size_t first = 0;
    size_t skip = 0;
    size_t count = 0;
};

// The pieces of `pieceTriangles` triangles (the last one shorter) that the leaves make.
std::vector<Piece> PiecesOf(const std::vector<const LeafTriangles*>& leaves,
                            size_t pieceTriangles) {
    std::vector<Piece> pieces;
    size_t open = 0;  // triangles of the last piece so far
    for (size_t leaf = 0; leaf < leaves.size(); ++leaf) {
        for (size_t at = 0; at < leaves[leaf]->size();) {
            if (pieces.empty() || open == pieceTriangles) {
                pieces.push_back({leaf, at, 0});
                open = 0;
            }
            const size_t take = std::min(leaves[leaf]->size() - at, pieceTriangles - open);
            pieces.back().count += take;
            open += take;
            at += take;
        }
    }
    return pieces;
}

// One piece's text, the leaves' triangles last to first as WriteTriangles gives them: the text
// of a corner does not depend on the corners before it, so the pieces can be made apart.
template <bool kObj>
void MakePiece(const std::vector<const LeafTriangles*>& leaves, const Piece& piece,
               CornersOf<kObj>& corners, TextPiece& out) {
    char* const start = out.Reserve(piece.count * kBlockBytes);
    char* at = start;
    size_t left = piece.count;
    for (size_t leaf = piece.first, skip = piece.skip; left != 0; ++leaf, skip = 0) {
        const LeafTriangles& triangles = *leaves[leaf];
        const size_t take = std::min(triangles.size() - skip, left);
        corners.BeginLeaf(triangles, take);
        at = PutTriangles<kObj>(at, triangles, skip, take, corners);
        left -= take;
    }
    out.size = static_cast<size_t>(at - start);
}

// Triangles in a piece when several threads make the text: about 120 KiB of OBJ text, small
// enough for the pieces in flight to stay within a few MiB.
constexpr size_t kPieceTriangles = 1024;

template <bool kObj>
void WriteLeaves(TextSink& out, const std::vector<const LeafTriangles*>& leaves, unsigned threads) {
    const std::vector<Piece> pieces = PiecesOf(leaves, kPieceTriangles);
    threads = static_cast<unsigned>(std::min<size_t>(threads, pieces.size()));
    if (threads <= 1) {
        CornersOf<kObj> corners;
        for (const LeafTriangles* triangles : leaves) {
            WriteTriangles<kObj>(out, *triangles, corners);
        }
        return;
    }
    std::vector<CornersOf<kObj>> corners(threads);
    MakeInOrder(
        pieces.size(), threads,
        [&](size_t piece, unsigned worker, TextPiece& text) {
            MakePiece<kObj>(leaves, pieces[piece], corners[worker], text);
        },
        [&out](std::span<const std::string_view> texts) { out.WriteWhole(texts); });
}

}  // namespace

template <bool kObj>
void Scene::WriteTree(TextSink& out, const Node* node, unsigned threads) {
    if (threads <= 1) {
        CornersOf<kObj> corners;
        Walk(node, [&](const LeafTriangles& triangles) {
            WriteTriangles<kObj>(out, triangles, corners);
        });
        return;
    }
    std::vector<const LeafTriangles*> leaves;
    Walk(node, [&](const LeafTriangles& triangles) {
        if (!triangles.empty()) {
            leaves.push_back(&triangles);
        }
    });
    WriteLeaves<kObj>(out, leaves, threads);
}

void Scene::WriteScr(TextSink& out, const Node* node, unsigned threads) {
    WriteTree<false>(out, node, threads);
}

void Scene::WriteObj(TextSink& out, const Node* node, unsigned threads) {
    WriteTree<true>(out, node, threads);
}

bool Scene::WriteScr(std::FILE* file, const Node* node, int* writeError, unsigned threads) {
    TextSink out(file);
    WriteScr(out, node, threads);
    const bool written = out.Finish();
    if (writeError != nullptr) {
        *writeError = out.error();
    }
    return written;
}

bool Scene::WriteObj(std::FILE* file, const Node* node, int* writeError, unsigned threads) {
    TextSink out(file);
    WriteObj(out, node, threads);
    const bool written = out.Finish();
    if (writeError != nullptr) {
        *writeError = out.error();
    }
    return written;
}

}  // namespace veldmark
