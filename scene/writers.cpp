// The SCR and OBJ writers: every triangle of the tree, in the order the split planes and the
// view direction give, its points last to first.
#include <algorithm>
#include <cstring>
#include <vector>

#include "scene/corner_texts.h"
#include "scene/ordered_text.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "scene/walk.h"

namespace veldmark {
namespace {

// The corner texts of the SCR ("x,y,z") and OBJ ("x y z") writers.
template <bool kObj>
using CornersOf = CornerTexts<SeparatedPoint<kObj ? ' ' : ','>>;

// One triangle's block, its points last to first, `corner(out, k)` writing the text of point k:
//   SCR: "3DFACE\n" and "%f,%f,%f\n" for each point, then "\n\n";
//   OBJ: "v %f %f %f\n" for each point, then "f -3 -2 -1\n\n\n".
template <bool kObj, typename Corner>
char* PutBlock(char* out, Corner&& corner) {
    if constexpr (!kObj) {
        out = PutLiteral(out, "3DFACE\n");
    }
    for (int k = 2; k >= 0; --k) {
        if constexpr (kObj) {
            out = PutLiteral(out, "v ");
        }
        out = corner(out, k);
        *out++ = '\n';
    }
    if constexpr (kObj) {
        return PutLiteral(out, "f -3 -2 -1\n\n\n");
    }
    return PutLiteral(out, "\n\n");
}

// The room a block may take: every corner's line with its longest text, and the fixed lines.
constexpr size_t kBlockBytes = 3 * (SeparatedPoint<' '>::kLongest + 3) + 16;

// Writes `take` triangles of `leaf` in the order written (last to first), from the `skip`th
// on, at `out`; the corners' leaf has begun.
template <bool kObj>
char* PutTriangles(char* out, const LeafTriangles& leaf, size_t skip, size_t take,
                   CornersOf<kObj>& corners) {
    const size_t first = leaf.size() - 1 - skip;  // the first one written
    for (size_t n = 0; n < take; ++n) {
        out = corners.PutTriangle(out, leaf, first - n, [](char* at, auto&& corner) {
            return PutBlock<kObj>(at, corner);
        });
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
