#include "scene/scene.h"

#include <cmath>
#include <limits>

#include "scene/text_sink.h"
#include "tests/zone_fixture.h"

namespace veldmark {
namespace {

using test::Inner;
using test::Leaf;
using test::ZoneFixture;

void ExpectPoint(const Vec3& p, float x, float y, float z) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

TEST(BuildTreeTest, RootLeafHoldsItsRegionsTrianglesInPolygonOrder) {
    ZoneFixture zone;
    const uint32_t mesh = zone.Mesh({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}},
                                    {{2, 0, 3}, {1, 2, 0}}, {100, 200, 300});
    zone.Region(static_cast<int32_t>(mesh));
    zone.Tree({Leaf(1)});
    const auto scene = zone.Build();
    ASSERT_TRUE(zone.loaded) << scene->loadedFile.report().Describe();
    ASSERT_TRUE(scene->treeBuilt);

    const Node& root = *scene->root;
    EXPECT_EQ(scene->exportRoot, &root);
    EXPECT_EQ(scene->nodeMap.size(), 1u);
    EXPECT_TRUE(root.leaf);
    EXPECT_EQ(root.front, nullptr);
    ASSERT_EQ(root.polygons.size(), 2u);
    // Corners come in the order the polygon names them, each moved by the mesh's centre: the first
    // names vertex 2, so x is 70 + 100 = 170, then vertex 0 gives 110 and vertex 3 gives 101.
    ExpectPoint(root.polygons[0][0], 170, 280, 390);
    ExpectPoint(root.polygons[0][1], 110, 220, 330);
    ExpectPoint(root.polygons[0][2], 101, 202, 303);
    ExpectPoint(root.polygons[1][0], 140, 250, 360);
    EXPECT_TRUE(root.boundsValid);
    ExpectPoint(root.min, 101, 202, 303);
    ExpectPoint(root.max, 170, 280, 390);
}

TEST(BuildTreeTest, ScaleShiftUsesItsLowFiveBits) {
    struct Case {
        uint16_t shift;
        float expected;  // raw 256 divided by 2^(shift & 31)
    };
    const Case cases[] = {
        {0, 256.0f}, {8, 1.0f}, {40, 1.0f}, {9, 0.5f}, {31, 256.0f / 2147483648.0f}};
    for (const Case& c : cases) {
        ZoneFixture zone;
        const uint32_t mesh =
            zone.Mesh({{256, -512, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}}, {0.5f, 0, 0}, c.shift);
        zone.Region(static_cast<int32_t>(mesh));
        zone.Tree({Leaf(1)});
        const auto scene = zone.Build();
        const Vec3 p = scene->root->polygons.at(0)[0];
        EXPECT_EQ(p.x, 0.5f + c.expected) << "shift " << c.shift;
        EXPECT_EQ(p.y, -2 * c.expected) << "shift " << c.shift;
    }
}

// A leaf's box is that of its triangles' corners, point by point: vertices no polygon names
// count for nothing, and a centre that is not a number makes that coordinate NaN.
TEST(BuildTreeTest, LeafBoxIsThatOfTheCornersOfItsTriangles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 3> centres[] = {{0.5f, -3, 1e6f}, {nan, 2, 0}, {-inf, 0, inf}};
    for (const auto& centre : centres) {
        ZoneFixture zone;
        const uint32_t mesh = zone.Mesh(
            {{-300, 7, 0}, {5, -32768, 9}, {32767, 1, -2}, {-32768, 32767, 32767}, {2, 2, 2}},
            {{0, 1, 2}, {4, 2, 0}}, centre, 3);
        zone.Region(static_cast<int32_t>(mesh));
        zone.Tree({Leaf(1)});
        const auto scene = zone.Build();
        const Node& root = *scene->root;
        ASSERT_EQ(root.polygons.size(), 2u);
        Node expected;
        for (const Triangle& triangle : root.polygons) {
            for (const Vec3& point : triangle) {
                ExtendBounds(expected, point);
            }
        }
        ASSERT_TRUE(root.boundsValid);
        auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        for (const auto& [got, want] :
             {std::pair{root.min, expected.min}, {root.max, expected.max}}) {
            EXPECT_TRUE(same(got.x, want.x) && same(got.y, want.y) && same(got.z, want.z))
                << got.x << " " << got.y << " " << got.z << " against " << want.x << " " << want.y
                << " " << want.z;
        }
    }
}

// For an export the build leaves out what the writers do not read: the same triangles in the
// same order, no boxes, and the root alone in the node map.
TEST(BuildTreeTest, BuildForTheWritersGivesTheSameText) {
    ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(3)));
    zone.Region(static_cast<int32_t>(zone.Triangle(5)));
    zone.Tree({Inner(2, 3, 1, 0, 0), Leaf(1), Leaf(2)});
    std::string texts[2];
    for (const bool writersOnly : {false, true}) {
        BuildOptions options;
        options.writersOnly = writersOnly;
        const auto scene = zone.Build(options);
        EXPECT_EQ(scene->root->boundsValid, !writersOnly);
        EXPECT_EQ(scene->nodeMap.size(), writersOnly ? 1u : 3u);
        EXPECT_EQ(scene->exportRoot, scene->root.get());
        EXPECT_EQ(scene->buildReport().triangles, 2u);
        TextSink out(&texts[writersOnly]);
        scene->WriteObj(out, scene->exportRoot);
        ASSERT_TRUE(out.Finish());
    }
    EXPECT_EQ(texts[1], texts[0]);
}

TEST(BuildTreeTest, InnerNodesKeepThePlaneAndTheBoxOfTheirChildren) {
    ZoneFixture zone;
    const uint32_t near = zone.Triangle(1);
    const uint32_t far = zone.Triangle(-8);
    zone.Region(static_cast<int32_t>(near));
    zone.Region(static_cast<int32_t>(far));
    zone.Tree({Inner(2, 3, 0, 0, 1, 5.5f), Leaf(1), Leaf(2)});
    const auto scene = zone.Build();
    const Node& root = *scene->root;
    EXPECT_FALSE(root.leaf);
    EXPECT_EQ(root.normalZ, 1.0f);
    // The plane's distance changes its sign on the way in: 5.5 in the file becomes -5.5 in the
    // node.
    EXPECT_EQ(root.distance, -5.5f);
    EXPECT_TRUE(root.polygons.empty());
    ASSERT_NE(root.front, nullptr);
    ASSERT_NE(root.back, nullptr);
    EXPECT_EQ(root.front->polygons.size(), 1u);
    ExpectPoint(root.min, -8, -8, -8);
    ExpectPoint(root.max, 1, 1, 1);
    // The map's keys count from 0 while child numbers count from 1, so node 2 of the list is found
    // under key 1.
    EXPECT_EQ(scene->nodeMap.at(1), root.front.get());
    EXPECT_EQ(scene->nodeMap.at(2), root.back.get());
}

TEST(BuildTreeTest, EmptyChildrenAndLeavesWithoutMeshes) {
    ZoneFixture zone;
    zone.Region(std::nullopt);  // FLAGS without the mesh bit
    zone.Region(5);             // a mesh that comes later in the file: no target
    zone.Triangle(1);
    // Node 1 has the childless node 2 in front and nothing behind; the two leaves are named by no
    // node, so they do not become part of the tree.
    zone.Tree({Inner(2, 0), Inner(0, 0), Leaf(1), Leaf(2)});
    {
        const auto scene = zone.Build();
        const Node& root = *scene->root;
        EXPECT_EQ(root.back, nullptr);
        EXPECT_FALSE(root.front->boundsValid) << "an inner node without children has no box";
        EXPECT_TRUE(root.boundsValid) << "an empty child still adds its (0, 0, 0) corners";
        ExpectPoint(root.min, 0, 0, 0);
        ExpectPoint(root.max, 0, 0, 0);
    }
    ZoneFixture leaves;
    leaves.Region(std::nullopt);
    leaves.Region(5);
    leaves.Triangle(1);
    leaves.Tree({Inner(2, 3), Leaf(1), Leaf(2)});
    const auto scene = leaves.Build();
    EXPECT_TRUE(scene->root->front->leaf);
    EXPECT_TRUE(scene->root->front->polygons.empty());
    EXPECT_TRUE(scene->root->back->polygons.empty());
    EXPECT_EQ(scene->buildReport().leavesWithMesh, 0u);
    // A leaf that finds no mesh is normal and reports nothing, in contrast to a reference that
    // lands on a fragment of another type, which counts as kMeshOfOtherType.
    EXPECT_TRUE(scene->buildReport().Problems().empty());
}

TEST(BuildTreeTest, FirstTreeAndEveryRegionInTableOrderCount) {
    ZoneFixture zone;
    const uint32_t small = zone.Triangle(1);
    const uint32_t large = zone.Triangle(9);
    zone.Region(static_cast<int32_t>(small));  // region 1 stands before the tree
    // The tree names a region that stands after it in the file, so regions must be gathered from
    // the whole table before leaves are resolved. Region 2 is the large triangle, hence the 9
    // below; the second tree would give 1.
    zone.Tree({Leaf(2)});
    zone.Region(static_cast<int32_t>(large));  // region 2 after it
    zone.Tree({Leaf(1)});                      // a second tree is ignored
    const auto scene = zone.Build();
    ExpectPoint(scene->root->polygons.at(0)[0], 9, 0, 0);
}

TEST(BuildTreeTest, SharedChildrenAreCopiedForEachParent) {
    ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(2)));
    // Both children of the root are node 2, which leads to the leaf. Each parent owns its own
    // copy, so the tree holds the root, two copies of node 2 and two of the leaf: 5 nodes from 3.
    zone.Tree({Inner(2, 2), Inner(3, 0), Leaf(1)});
    const auto scene = zone.Build();
    const Node& root = *scene->root;
    ASSERT_NE(root.front, nullptr);
    ASSERT_NE(root.back, nullptr);
    EXPECT_NE(root.front.get(), root.back.get());
    EXPECT_EQ(root.back->front->polygons.size(), 1u);
    EXPECT_EQ(scene->nodeMap.at(1), root.back.get()) << "the map keeps the copy built last";
    EXPECT_EQ(scene->buildReport().nodes, 5u);
}

TEST(BuildTreeTest, NumbersThatLeadNowhereAreSkippedAndCounted) {
    struct Case {
        const char* what;
        std::vector<BspNode> nodes;
        BuildSkipKind kind;
        const char* first;
    };
    // The messages quote fragment numbers and offsets from the layout set up in the loop: meshes 1
    // and 2, regions 3 to 5, tree 6. Changing the fixture calls or their order changes these
    // texts.
    const Case cases[] = {
        {"child beyond the nodes",
         {Inner(2, 9), Leaf(1)},
         BuildSkipKind::kChildOutOfRange,
         "fragment 6 (type 0x21) at offset 533: node 1 names child 9, beyond the tree's 2 nodes"},
        {"child that is an ancestor",
         {Inner(2, 0), Inner(1, 3), Leaf(1)},
         BuildSkipKind::kChildOnPath,
         "fragment 6 (type 0x21) at offset 533: node 2 names node 1 as a child, which leads "
         "back to an ancestor"},
        {"child that is the node itself",
         {Inner(1, 2), Leaf(1)},
         BuildSkipKind::kChildOnPath,
         "fragment 6 (type 0x21) at offset 533: node 1 names node 1 as a child, which leads "
         "back to an ancestor"},
        {"region beyond the regions",
         {Inner(2, 3), Leaf(1), Leaf(4)},
         BuildSkipKind::kRegionOutOfRange,
         "fragment 6 (type 0x21) at offset 533: node 3 names region 4, beyond the file's 3 "
         "regions"},
        {"mesh reference to another type",
         {Inner(2, 3), Leaf(1), Leaf(3)},
         BuildSkipKind::kMeshOfOtherType,
         "fragment 5 (type 0x22) at offset 453: the mesh reference names fragment 3 (type 0x22) "
         "at offset 293, which is no mesh"},
        {"vertex index beyond the vertices",
         {Inner(2, 3), Leaf(1), Leaf(2)},
         BuildSkipKind::kPolygonDropped,
         "fragment 2 (type 0x36) at offset 161: polygon 0 names vertex 2, beyond the mesh's 2 "
         "vertices"},
    };
    for (const Case& c : cases) {
        ZoneFixture zone;
        const uint32_t good = zone.Triangle(1);
        // With two vertices, polygon 0 reaches beyond them and is dropped while polygon 1 stays,
        // so the count is 1.
        const uint32_t bad = zone.Mesh({{1, 1, 1}, {2, 2, 2}}, {{0, 2, 1}, {0, 1, 1}});
        zone.Region(static_cast<int32_t>(good));
        zone.Region(static_cast<int32_t>(bad));
        zone.Region(3);  // names region 1, which is no mesh
        zone.Tree(c.nodes);
        const auto scene = zone.Build();
        ASSERT_TRUE(zone.loaded) << c.what;
        ASSERT_TRUE(scene->treeBuilt) << c.what;
        EXPECT_EQ(scene->buildReport().skipped.Count(c.kind), 1u) << c.what;
        // The whole list must match, so the bad mesh and the region without a real mesh go
        // unreported in the cases whose leaves do not name them: only what the tree reaches is
        // reported.
        EXPECT_EQ(scene->buildReport().Problems(), std::vector<std::string>{c.first});
    }
}

TEST(BuildTreeTest, TreeWithoutNodesBuildsNothing) {
    ZoneFixture zone;
    zone.Tree({});
    const auto scene = zone.Build();
    EXPECT_FALSE(scene->treeBuilt);
    EXPECT_EQ(scene->root, nullptr);
    EXPECT_EQ(scene->buildReport().Problems(),
              std::vector<std::string>{"fragment 1 (type 0x21) at offset 29: the BSP tree has no "
                                       "nodes: no tree was built"});

    ZoneFixture none;
    none.Region(std::nullopt);
    EXPECT_FALSE(none.Build()->treeBuilt);
}

TEST(BuildTreeTest, SharingThatWouldGrowWithoutEndStopsAtTheBudget) {
    // Sixty nodes, each naming the next as both its children: 2^60 copies unbounded.
    std::vector<BspNode> nodes;
    for (uint32_t i = 1; i < 60; ++i) {
        nodes.push_back(Inner(i + 1, i + 1));
    }
    nodes.push_back(Leaf(1));
    ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(1)));
    zone.Tree(nodes);
    const auto scene = zone.Build();
    const BuildReport& report = scene->buildReport();
    EXPECT_TRUE(scene->treeBuilt);
    // Read from the defaults, so the limits below follow a changed factor. The budget is this
    // factor times what the file holds: 60 nodes and a single triangle.
    const uint32_t factor = BuildOptions{}.copyBudgetFactor;
    EXPECT_LE(report.nodes, factor * 60);
    EXPECT_GT(report.skipped.Count(BuildSkipKind::kCopyNotMade), 0u);
    EXPECT_LE(report.triangles, factor);
}

TEST(BuildTreeTest, MeshNamedByManyRegionsIsCopiedOnlyUpToTheBudget) {
    // Ten regions name one mesh of one triangle. Inner nodes 1 to 9 each hold one leaf in front
    // and the next inner node behind; the leaves are nodes 10 to 19.
    ZoneFixture zone;
    const uint32_t mesh = zone.Triangle(1);
    std::vector<BspNode> nodes;
    for (uint32_t k = 1; k <= 9; ++k) {
        nodes.push_back(Inner(9 + k, k < 9 ? k + 1 : 19));
    }
    for (uint32_t region = 1; region <= 10; ++region) {
        zone.Region(static_cast<int32_t>(mesh));
        nodes.push_back(Leaf(region));
    }
    zone.Tree(nodes);
    // The expectations hold for a factor of up to 10. With 7, seven of the ten copies are made and
    // 3 are counted as not copied; above 10 all ten would fit and 10u - factor would wrap around.
    for (const uint32_t factor : {BuildOptions{}.copyBudgetFactor, 7u}) {
        const auto scene = zone.Build(BuildOptions{.copyBudgetFactor = factor});
        EXPECT_EQ(scene->buildReport().leaves, 10u);
        EXPECT_EQ(scene->buildReport().triangles, factor);
        EXPECT_EQ(scene->buildReport().skipped.Count(BuildSkipKind::kTriangleNotCopied),
                  10u - factor);
    }
}

// The tree is a single path a million levels deep. Building, writing and releasing must work
// without a recursive call per level, which would exhaust the stack.
TEST(BuildTreeTest, MillionNodeChainBuildsWritesAndReleases) {
    constexpr uint32_t kNodes = 1'000'000;
    std::vector<BspNode> nodes(kNodes);
    for (uint32_t i = 0; i + 1 < kNodes; ++i) {
        nodes[i] = Inner(i + 2, 0, 1, 0, 0);
    }
    nodes.back() = Leaf(1);
    ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(3)));
    zone.Tree(nodes);
    auto scene = zone.Build();
    ASSERT_TRUE(scene->treeBuilt);
    EXPECT_EQ(scene->buildReport().nodes, kNodes);
    EXPECT_EQ(scene->nodeMap.size(), kNodes);

    std::string text;
    TextSink out(&text);
    scene->WriteObj(out, scene->exportRoot);
    out.Finish();
    EXPECT_EQ(scene->verticesSaved, 3);
    // The map holds raw pointers into the tree, so it has to be emptied together with the root or
    // they would dangle.
    scene->ReleaseTree();
    EXPECT_EQ(scene->root, nullptr);
    EXPECT_TRUE(scene->nodeMap.empty());
}

TEST(BuildTreeTest, ASecondFileReplacesTheFirst) {
    ZoneFixture first;
    first.Region(static_cast<int32_t>(first.Triangle(1)));
    first.Tree({Inner(2, 0), Leaf(1)});
    ZoneFixture second;
    second.Region(static_cast<int32_t>(second.Triangle(7)));
    second.Tree({Leaf(1)});

    auto scene = first.Build();
    // The file and the tree are released by separate calls. BuildTree works from what loadedFile
    // holds, so the new file must be loaded before it.
    scene->loadedFile.Release();
    scene->ReleaseTree();
    EXPECT_FALSE(scene->treeBuilt);
    ASSERT_TRUE(scene->loadedFile.Load(second.wld.Build()));
    scene->BuildTree();
    // The first tree had two nodes; an entry left over from it would make this 2.
    EXPECT_EQ(scene->nodeMap.size(), 1u);
    EXPECT_EQ(scene->exportRoot, scene->root.get());
    ExpectPoint(scene->root->polygons.at(0)[0], 7, 0, 0);
}

}  // namespace
}  // namespace veldmark
