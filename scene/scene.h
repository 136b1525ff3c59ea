#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/skip_list.h"
#include "scene/node.h"
#include "wld/wld_file.h"

namespace veldmark {

class Data21;
class Data22;
class TextSink;

// The kinds of input that a tree build skips, in the order its report lists them.
enum class BuildSkipKind {
    kEmptyTree,          // a BSP tree without nodes: nothing was built
    kChildOutOfRange,    // child numbers beyond the tree's nodes
    kChildOnPath,        // child numbers that lead back to an ancestor
    kRegionOutOfRange,   // region numbers beyond the file's regions
    kMeshOfOtherType,    // mesh references to fragments that are no mesh
    kPolygonDropped,     // polygons with a vertex index beyond their mesh's vertices
    kCopyNotMade,        // shared children left out once the node budget was spent
    kTriangleNotCopied,  // triangles left out once the triangle budget was spent
};
const char* CountNoun(BuildSkipKind kind);

// What a build made and what it had to leave out. The builder trusts nothing in the file:
// every number that does not lead where it should is skipped, counted, and the first of each
// kind is described with its place in the file.
struct BuildReport {
    uint32_t nodes = 0;  // nodes built, copies of shared children included
    uint32_t leaves = 0;
    uint32_t leavesWithMesh = 0;
    uint32_t triangles = 0;
    SkipList<BuildSkipKind> skipped;

    // One line for each kind of input that was skipped; none for a clean build.
    std::vector<std::string> Problems() const { return skipped.Lines(); }
};

// The limits of a tree build.
struct BuildOptions {
    // Shared children are copied for each parent that names them, and a mesh that several
    // regions name is copied into each of their leaves. Real zones share neither; a file that
    // does could multiply its nodes and triangles without end. Past this many times the BSP
    // tree's node count, or the polygons of all the file's meshes, the build stops copying.
    uint32_t copyBudgetFactor = 4;
    // Build only what the writers read, for an export: the nodes leave their boxes unset and
    // the node map holds the root alone. The tree and the report are otherwise the same.
    bool writersOnly = false;
};

// The loaded file, the scene tree built from it and the state of the two writers: everything
// the window holds besides its controls.
class Scene {
public:
    // The direction that the window presets, and that the writers take unless told otherwise.
    static constexpr Vector kPresetDirection{1.21, -0.23, 1.0};

    // Builds the tree from the first BSP tree fragment of `loadedFile`, with the file's region
    // fragments numbered from 1. Without a BSP tree nothing changes. The leaves view the file's
    // meshes: release the file only once the tree is released or no longer written.
    void BuildTree(const BuildOptions& options = {});
    // Releases the tree, empties the node map and marks the tree as not built.
    void ReleaseTree();

    // Write every triangle under `node` in plane order, as an ICAD script or as Wavefront OBJ,
    // adding 3 to `verticesSaved` for each. False when the output could not take every byte;
    // `writeError` then receives the system's error number of the write that failed. With
    // `threads` above 1, that many threads make the text of pieces of the output, which go to
    // it in order: the same bytes.
    bool WriteScr(std::FILE* file, const Node* node, int* writeError = nullptr,
                  unsigned threads = 1);
    bool WriteObj(std::FILE* file, const Node* node, int* writeError = nullptr,
                  unsigned threads = 1);
    void WriteScr(TextSink& out, const Node* node, unsigned threads = 1);
    void WriteObj(TextSink& out, const Node* node, unsigned threads = 1);

    const BuildReport& buildReport() const { return buildReport_; }

    WldFile loadedFile;
    std::unique_ptr<Node> root;
    Node* exportRoot = nullptr;
    std::unordered_map<uint32_t, Node*> nodeMap;
    bool treeBuilt = false;
    Vector presetDirection = kPresetDirection;
    Vector viewDirection = kPresetDirection;
    int32_t verticesSaved = 0;

private:
    void BuildNode(Node& node, const Data21& bspTree, const std::vector<const Data22*>& regions,
                   uint32_t index, const BuildOptions& options);
    void BuildLeaf(Node& node, const Data21& bspTree, uint32_t index,
                   const std::vector<const Data22*>& regions, uint32_t region,
                   uint64_t& triangleBudget, bool box);
    template <typename WriteLeaf>
    void Walk(const Node* node, WriteLeaf&& writeLeaf);
    template <bool kObj>
    void WriteTree(TextSink& out, const Node* node, unsigned threads);

    BuildReport buildReport_;
};

}  // namespace veldmark
