#include "scene/scene.h"

#include <algorithm>

#include "wld/fragments/data21.h"
#include "wld/fragments/data22.h"
#include "wld/fragments/data36.h"
#include "wld/text.h"

namespace veldmark {

namespace {

// Counts one skipped input, and describes it when it is the first of its kind.
template <typename Describe>
void Skip(BuildReport::Skipped& skipped, uint64_t count, Describe&& describe) {
    if (skipped.count == 0) {
        skipped.first = describe();
    }
    skipped.count += count;
}

}  // namespace

std::vector<std::string> BuildReport::Problems() const {
    std::vector<std::string> lines;
    auto add = [&lines](const Skipped& skipped, const char* many) {
        if (skipped.count > 1) {
            lines.push_back(skipped.first + Format(" (%llu %s in all)",
                                                   static_cast<unsigned long long>(skipped.count),
                                                   many));
        } else if (skipped.count == 1) {
            lines.push_back(skipped.first);
        }
    };
    add(emptyTree, "");
    add(childrenOutOfRange, "such child numbers skipped");
    add(childrenOnPath, "such child numbers skipped");
    add(regionsOutOfRange, "such region numbers skipped");
    add(meshesOfOtherTypes, "such mesh references skipped");
    add(polygonsDropped, "such polygons dropped");
    add(copiesNotMade, "copies not made");
    add(trianglesNotCopied, "triangles not copied");
    return lines;
}

void Scene::BuildTree() {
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

    if (bspTree->nodes.empty()) {
        Skip(buildReport_.emptyTree, 1, [&] {
            return loadedFile.Locate(*bspTree) + ": the BSP tree has no nodes: no tree was built";
        });
        return;
    }
    std::vector<const Data22*> regions{nullptr};
    for (const auto& fragment : loadedFile.fragments) {
        if (fragment && fragment->type == Data22::kType) {
            regions.push_back(dynamic_cast<const Data22*>(fragment.get()));
        }
    }

    root = std::make_unique<Node>();
    nodeMap.reserve(bspTree->nodes.size());
    BuildNode(*root, *bspTree, regions, 0);
    treeBuilt = true;
    exportRoot = nodeMap[0];
}

// Depth first, as a recursion would go (the front subtree, then the back one, then the plane),
// on a stack of its own so that no depth of tree can exhaust the call stack.
void Scene::BuildNode(Node& node, const Data21& bspTree, const std::vector<const Data22*>& regions,
                      uint32_t index) {
    enum class Step { kEnter, kAfterFront, kAfterBack };
    struct Frame {
        Node* node;
        uint32_t index;
        Step step;
    };
    const std::vector<BspNode>& nodes = bspTree.nodes;
    const uint64_t budget = uint64_t{kCopyBudgetFactor} * nodes.size();
    uint64_t triangleBudget = 0;
    for (const auto& fragment : loadedFile.fragments) {
        if (fragment && fragment->type == Data36::kType) {
            if (const auto* mesh = dynamic_cast<const Data36*>(fragment.get())) {
                triangleBudget += uint64_t{kCopyBudgetFactor} * mesh->polygons.size();
            }
        }
    }
    std::vector<bool> onPath(nodes.size(), false);
    std::vector<Frame> stack{{&node, index, Step::kEnter}};
    uint64_t built = 1;

    // Makes the child that node `index` names by `number` and puts it on the stack, or skips it.
    auto startChild = [&](std::unique_ptr<Node>& slot, uint32_t index, uint32_t number) {
        if (number == 0) {
            return;
        }
        if (number > nodes.size()) {
            Skip(buildReport_.childrenOutOfRange, 1, [&] {
                return loadedFile.Locate(bspTree) +
                       Format(": node %u names child %u, beyond the tree's %zu nodes", index + 1,
                              number, nodes.size());
            });
        } else if (onPath[number - 1]) {
            Skip(buildReport_.childrenOnPath, 1, [&] {
                return loadedFile.Locate(bspTree) +
                       Format(
                           ": node %u names node %u as a child, which leads back to an "
                           "ancestor",
                           index + 1, number);
            });
        } else if (built >= budget) {
            Skip(buildReport_.copiesNotMade, 1, [&] {
                return loadedFile.Locate(bspTree) +
                       Format(
                           ": nodes are shared by several parents; copies stopped at the "
                           "budget of %llu nodes",
                           static_cast<unsigned long long>(budget));
            });
        } else {
            ++built;
            slot = std::make_unique<Node>();
            stack.push_back({slot.get(), number - 1, Step::kEnter});
        }
    };
    auto mergeChild = [](Node& parent, const std::unique_ptr<Node>& child) {
        if (child) {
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
                nodeMap[frame.index] = &current;
                ++buildReport_.nodes;
                if (record.region != 0) {
                    BuildLeaf(current, bspTree, frame.index, regions, record.region,
                              triangleBudget);
                    stack.pop_back();
                    break;
                }
                onPath[frame.index] = true;
                frame.step = Step::kAfterFront;
                startChild(current.front, frame.index, record.front);
                break;
            case Step::kAfterFront:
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
                onPath[frame.index] = false;
                stack.pop_back();
                break;
        }
    }
}

void Scene::BuildLeaf(Node& node, const Data21& bspTree, uint32_t index,
                      const std::vector<const Data22*>& regions, uint32_t region,
                      uint64_t& triangleBudget) {
    node.leaf = true;
    ++buildReport_.leaves;
    if (region >= regions.size()) {
        Skip(buildReport_.regionsOutOfRange, 1, [&] {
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
        Skip(buildReport_.meshesOfOtherTypes, 1, [&] {
            return loadedFile.Locate(*regions[region]) + ": the mesh reference names " +
                   loadedFile.Locate(*target) + ", which is no mesh";
        });
        return;
    }
    ++buildReport_.leavesWithMesh;

    // The divisor is a power of two, so multiplying by its inverse gives the quotient exactly.
    const float scale = 1.0f / Data36::Divisor(mesh->scaleShift);
    const auto& vertices = mesh->vertices;
    auto place = [mesh, scale](const MeshVertex& v) {
        return Point{mesh->centreX + static_cast<float>(v.x) * scale,
                     mesh->centreY + static_cast<float>(v.y) * scale,
                     mesh->centreZ + static_cast<float>(v.z) * scale};
    };
    size_t polygonCount = std::min<size_t>(mesh->polygonCount, mesh->polygons.size());
    if (polygonCount > triangleBudget) {
        Skip(buildReport_.trianglesNotCopied, polygonCount - triangleBudget, [&] {
            return loadedFile.Locate(*mesh) +
                   ": the mesh is named by more regions than the build's triangle budget allows";
        });
        polygonCount = triangleBudget;
    }
    triangleBudget -= polygonCount;
    node.polygons.reserve(polygonCount);
    for (size_t i = 0; i < polygonCount; ++i) {
        const MeshPolygon& polygon = mesh->polygons[i];
        if (polygon.vertex1 >= vertices.size() || polygon.vertex2 >= vertices.size() ||
            polygon.vertex3 >= vertices.size()) {
            Skip(buildReport_.polygonsDropped, 1, [&] {
                return loadedFile.Locate(*mesh) +
                       Format(": polygon %zu names vertex %u, beyond the mesh's %zu vertices", i,
                              std::max({polygon.vertex1, polygon.vertex2, polygon.vertex3}),
                              vertices.size());
            });
            continue;
        }
        const Triangle triangle{place(vertices[polygon.vertex1]), place(vertices[polygon.vertex2]),
                                place(vertices[polygon.vertex3])};
        for (const Point& point : triangle) {
            ExtendBounds(node, point);
        }
        node.polygons.push_back(triangle);
    }
    buildReport_.triangles += static_cast<uint32_t>(node.polygons.size());
}

void Scene::ReleaseTree() {
    root.reset();
    nodeMap.clear();
    exportRoot = nullptr;
}

}  // namespace veldmark
