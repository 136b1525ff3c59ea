#include "scene/scene.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "wld/fragments/data21.h"
#include "wld/fragments/data22.h"
#include "wld/fragments/data36.h"

namespace veldmark {

// Both child kinds share one noun. The switch has no default, so the return after it serves only
// values outside the enumeration.
const char* CountNoun(BuildSkipKind kind) {
    switch (kind) {
        case BuildSkipKind::kEmptyTree:
            return "empty trees";
        case BuildSkipKind::kChildOutOfRange:
        case BuildSkipKind::kChildOnPath:
            return "such child numbers skipped";
        case BuildSkipKind::kRegionOutOfRange:
            return "such region numbers skipped";
        case BuildSkipKind::kMeshOfOtherType:
            return "such mesh references skipped";
        case BuildSkipKind::kPolygonDropped:
            return "such polygons dropped";
        case BuildSkipKind::kCopyNotMade:
            return "copies not made";
        case BuildSkipKind::kTriangleNotCopied:
            return "triangles not copied";
    }
    return "skipped";
}

void Scene::BuildTree(const BuildOptions& options) {
    // Reset ahead of the early returns, so a build that makes no tree still replaces the previous
    // report.
    buildReport_ = BuildReport{};
    const Data21* bspTree = nullptr;
    for (const auto& fragment : loadedFile.fragments) {
        if (fragment && fragment->type == Data21::kType) {
            bspTree = dynamic_cast<const Data21*>(fragment.get());
            break;
        }
    }
    if (bspTree == nullptr) {
        return;
    }

    // The root is made from record 0, so an empty list has to stop here.
    if (bspTree->nodes.empty()) {
        buildReport_.skipped.Add(BuildSkipKind::kEmptyTree, 1, [&] {
            return loadedFile.Locate(*bspTree) + ": the BSP tree has no nodes: no tree was built";
        });
        return;
    }
    // The null entry at index 0 lets region numbers, which count from 1, index the list directly.
    // A failed cast below would also leave a null entry, which keeps later regions at their
    // numbers.
    std::vector<const Data22*> regions{nullptr};
    for (const auto& fragment : loadedFile.fragments) {
        if (fragment && fragment->type == Data22::kType) {
            regions.push_back(dynamic_cast<const Data22*>(fragment.get()));
        }
    }

    root = std::make_unique<Node>();
    nodeMap.reserve(options.writersOnly ? 1 : bspTree->nodes.size());
    BuildNode(*root, *bspTree, regions, 0, options);
    treeBuilt = true;
    // The root's entry exists even for a writers-only build. It is also never replaced by a copy:
    // record 0 is on the path while its descendants are built, so none of them can name it.
    exportRoot = nodeMap[0];
}

// Depth first, as a recursion would go (the front subtree, then the back one, then the plane),
// on a stack of its own so that no depth of tree can exhaust the call stack.
void Scene::BuildNode(Node& node, const Data21& bspTree, const std::vector<const Data22*>& regions,
                      uint32_t index, const BuildOptions& options) {
    enum class Step { kEnter, kAfterFront, kAfterBack };
    struct Frame {
        Node* node;
        uint32_t index;
        Step step;
    };
    const std::span<const BspNode> nodes = bspTree.nodes;
    // Widened to 64 bits before multiplying, so the product cannot wrap. With the default factor
    // of 4, a tree of 10 records may become at most 40 nodes.
    const uint64_t budget = uint64_t{options.copyBudgetFactor} * nodes.size();
    // One allowance for all leaves together: BuildLeaf receives it by reference and takes its
    // share, so leaves visited early are served first.
    uint64_t triangleBudget = 0;
    for (const auto& fragment : loadedFile.fragments) {
        if (fragment && fragment->type == Data36::kType) {
            if (const auto* mesh = dynamic_cast<const Data36*>(fragment.get())) {
                triangleBudget += uint64_t{options.copyBudgetFactor} * mesh->polygons.size();
            }
        }
    }
    // Marks the inner nodes from the root down to the current one. A child marked here would close
    // a cycle, while a record merely used elsewhere in the tree is built again as a copy.
    std::vector<bool> onPath(nodes.size(), false);
    std::vector<Frame> stack{{&node, index, Step::kEnter}};
    // The root counts as built from the start.
    uint64_t built = 1;

    // Makes the child that node `index` names by `number` and puts it on the stack, or skips it.
    auto startChild = [&](std::unique_ptr<Node>& slot, uint32_t index, uint32_t number) {
        // Zero means no child. Other numbers count from 1, so child 3 is record 2.
        if (number == 0) {
            return;
        }
        // This range check must come before the path check, which uses the number as an index.
        if (number > nodes.size()) {
            buildReport_.skipped.Add(BuildSkipKind::kChildOutOfRange, 1, [&] {
                return loadedFile.Locate(bspTree) +
                       Format(": node %u names child %u, beyond the tree's %zu nodes", index + 1,
                              number, nodes.size());
            });
        } else if (onPath[number - 1]) {
            buildReport_.skipped.Add(BuildSkipKind::kChildOnPath, 1, [&] {
                return loadedFile.Locate(bspTree) +
                       Format(
                           ": node %u names node %u as a child, which leads back to an "
                           "ancestor",
                           index + 1, number);
            });
        } else if (built >= budget) {
            buildReport_.skipped.Add(BuildSkipKind::kCopyNotMade, 1, [&] {
                return loadedFile.Locate(bspTree) +
                       Format(
                           ": nodes are shared by several parents; copies stopped at the "
                           "budget of %llu nodes",
                           static_cast<unsigned long long>(budget));
            });
        } else {
            ++built;
            slot = std::make_unique<Node>();
            // The pointer stays good when the stack grows, because the node lives on the heap and
            // its parent's slot owns it. The stack's own frames may move.
            stack.push_back({slot.get(), number - 1, Step::kEnter});
        }
    };
    const bool boxes = !options.writersOnly;
    auto mergeChild = [boxes](Node& parent, const std::unique_ptr<Node>& child) {
        if (boxes && child) {
            ExtendBounds(parent, child->min);
            ExtendBounds(parent, child->max);
        }
    };

    while (!stack.empty()) {
        Frame& frame = stack.back();
        Node& current = *frame.node;
        const BspNode& record = nodes[frame.index];
        switch (frame.step) {
            case Step::kEnter:
                // When a record is copied for several parents, the map ends up with the copy
                // entered last.
                if (boxes || frame.index == 0) {
                    nodeMap[frame.index] = &current;
                }
                ++buildReport_.nodes;
                // A record with a region is a leaf; its child numbers are not read, and it never
                // goes on the path.
                if (record.region != 0) {
                    BuildLeaf(current, bspTree, frame.index, regions, record.region, triangleBudget,
                              boxes);
                    stack.pop_back();
                    break;
                }
                // Marked before either child is started, so that a record naming itself is caught
                // too.
                onPath[frame.index] = true;
                // The next step is stored before startChild, whose push may reallocate the stack
                // and leave `frame` dangling.
                frame.step = Step::kAfterFront;
                startChild(current.front, frame.index, record.front);
                break;
            case Step::kAfterFront:
                // The front child's frame has been popped by now, so its box is final.
                mergeChild(current, current.front);
                frame.step = Step::kAfterBack;
                startChild(current.back, frame.index, record.back);
                break;
            case Step::kAfterBack:
                mergeChild(current, current.back);
                current.normalX = record.normalX;
                current.normalY = record.normalY;
                current.normalZ = record.normalZ;
                current.distance = -1.0f * record.distance;
                // Unmarked once both subtrees are finished, so that a later branch may use the
                // same record as a copy.
                onPath[frame.index] = false;
                stack.pop_back();
                break;
        }
    }
}

void Scene::BuildLeaf(Node& node, const Data21& bspTree, uint32_t index,
                      const std::vector<const Data22*>& regions, uint32_t region,
                      uint64_t& triangleBudget, bool box) {
    node.leaf = true;
    ++buildReport_.leaves;
    if (region >= regions.size()) {
        buildReport_.skipped.Add(BuildSkipKind::kRegionOutOfRange, 1, [&] {
            return loadedFile.Locate(bspTree) +
                   Format(": node %u names region %u, beyond the file's %zu regions", index + 1,
                          region, regions.size() - 1);
        });
        return;
    }
    const EQWldDataFragment* target = regions[region] ? regions[region]->mesh.target : nullptr;
    if (target == nullptr) {
        return;
    }
    const auto* mesh =
        target->type == Data36::kType ? dynamic_cast<const Data36*>(target) : nullptr;
    if (mesh == nullptr) {
        buildReport_.skipped.Add(BuildSkipKind::kMeshOfOtherType, 1, [&] {
            return loadedFile.Locate(*regions[region]) + ": the mesh reference names " +
                   loadedFile.Locate(*target) + ", which is no mesh";
        });
        return;
    }
    ++buildReport_.leavesWithMesh;

    // The leaf views the mesh: the polygons the budget leaves it, less those that name a
    // vertex the mesh does not have.
    LeafTriangles::MeshView view;
    view.vertices = mesh->vertices;
    view.centre = {mesh->centreX, mesh->centreY, mesh->centreZ};
    view.scale = 1.0f / Data36::Divisor(mesh->scaleShift);
    const size_t vertexCount = mesh->vertices.size();
    size_t polygonCount = std::min<size_t>(mesh->polygonCount, mesh->polygons.size());
    if (polygonCount > triangleBudget) {
        buildReport_.skipped.Add(BuildSkipKind::kTriangleNotCopied, polygonCount - triangleBudget,
                                 [&] {
                                     return loadedFile.Locate(*mesh) +
                                            ": the mesh is named by more regions than the build's "
                                            "triangle budget allows";
                                 });
        polygonCount = triangleBudget;
    }
    triangleBudget -= polygonCount;
    view.polygons = mesh->polygons.first(polygonCount);
    // The box is that of the kept polygons' corners. Placing a vertex is monotonic in each raw
    // coordinate (the scale is positive, the rounding monotonic) and gives no -0: the box's
    // corners are the placed extremes of the raw coordinates, as point after point would give.
    // A NaN centre makes that coordinate NaN at every point, and so in the box.
    std::array<int, 3> low{INT16_MAX, INT16_MAX, INT16_MAX};
    std::array<int, 3> high{INT16_MIN, INT16_MIN, INT16_MIN};
    bool dropped = false;
    for (size_t i = 0; i < polygonCount; ++i) {
        const MeshPolygon polygon = view.polygons[i];
        if (polygon.vertex1 >= vertexCount || polygon.vertex2 >= vertexCount ||
            polygon.vertex3 >= vertexCount) {
            buildReport_.skipped.Add(BuildSkipKind::kPolygonDropped, 1, [&] {
                return loadedFile.Locate(*mesh) +
                       Format(": polygon %zu names vertex %u, beyond the mesh's %zu vertices", i,
                              std::max({polygon.vertex1, polygon.vertex2, polygon.vertex3}),
                              vertexCount);
            });
            if (!dropped) {
                dropped = true;
                for (size_t before = 0; before < i; ++before) {
                    view.kept.push_back(static_cast<uint16_t>(before));
                }
            }
            continue;
        }
        if (dropped) {
            view.kept.push_back(static_cast<uint16_t>(i));
        }
        if (!box) {
            continue;
        }
        for (const uint16_t corner : {polygon.vertex1, polygon.vertex2, polygon.vertex3}) {
            // Each coordinate read where it stands: a record copied whole goes through the
            // stack, and this first reading of the meshes is most of the tree's build.
            const uint8_t* at = view.vertices.data() + size_t{corner} * sizeof(MeshVertex);
            for (int axis = 0; axis < 3; ++axis) {
                int16_t value;
                std::memcpy(&value, at + 2 * axis, sizeof value);
                low[axis] = std::min<int>(low[axis], value);
                high[axis] = std::max<int>(high[axis], value);
            }
        }
    }
    if (dropped && view.kept.empty()) {
        view.polygons = {};  // every polygon was dropped
    }
    if (low[0] <= high[0]) {
        auto place = [&view](const std::array<int, 3>& raw) {
            return PlaceVertex(
                view.centre, view.scale,
                MeshVertex{static_cast<int16_t>(raw[0]), static_cast<int16_t>(raw[1]),
                           static_cast<int16_t>(raw[2])});
        };
        ExtendBounds(node, place(low));
        ExtendBounds(node, place(high));
    }
    node.polygons = LeafTriangles(std::move(view));
    buildReport_.triangles += static_cast<uint32_t>(node.polygons.size());
}

// The map and `exportRoot` hold plain pointers into the tree, so they have to be cleared along
// with the root that owns the nodes.
void Scene::ReleaseTree() {
    root.reset();
    nodeMap.clear();
    exportRoot = nullptr;
    treeBuilt = false;
}

}  // namespace veldmark
