#include <cmath>
#include <cstdio>
#include <random>

#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

std::unique_ptr<Node> LeafOf(std::vector<Triangle> triangles) {
    auto node = std::make_unique<Node>();
    node->leaf = true;
    node->polygons = std::move(triangles);
    return node;
}

std::unique_ptr<Node> InnerOf(Vec3 normal, std::unique_ptr<Node> front,
                              std::unique_ptr<Node> back) {
    auto node = std::make_unique<Node>();
    node->normalX = normal.x;
    node->normalY = normal.y;
    node->normalZ = normal.z;
    node->front = std::move(front);
    node->back = std::move(back);
    return node;
}

// A triangle whose first corner's x is `tag`, to tell blocks apart.
Triangle Tagged(float tag) {
    return Triangle{Vec3{tag, 0, 0}, Vec3{}, Vec3{}};
}

std::string Write(Scene& scene, const Node* node, bool obj, unsigned threads = 1) {
    std::string text;
    TextSink out(&text);
    obj ? scene.WriteObj(out, node, threads) : scene.WriteScr(out, node, threads);
    // Finish comes before the text is handed back, and a failed write would show here.
    EXPECT_TRUE(out.Finish());
    return text;
}

// The first corner's x of each block, in the order written (the last corner of each block).
std::vector<float> Order(Scene& scene, const Node* node) {
    // Finds three vertex lines for each block, reads the x of the third and goes on from the face
    // line. For Tagged(2) the first two lines are the corners at the origin and the third starts
    // with 2.000000, which gives the tag 2.
    std::vector<float> tags;
    const std::string text = Write(scene, node, true);
    size_t at = 0;
    while ((at = text.find("v ", at)) != std::string::npos) {
        const size_t third = text.find("v ", text.find("v ", at + 1) + 1);
        tags.push_back(std::stof(text.substr(third + 2)));
        at = text.find("f -3 -2 -1", third);
    }
    return tags;
}

TEST(WritersTest, OneTriangleInBothFormats) {
    Scene scene;
    const auto leaf = LeafOf({Triangle{Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{7, 8, 9}}});
    EXPECT_EQ(Write(scene, leaf.get(), false),
              "3DFACE\n7.000000,8.000000,9.000000\n4.000000,5.000000,6.000000\n"
              "1.000000,2.000000,3.000000\n\n\n");
    EXPECT_EQ(scene.verticesSaved, 3);
    EXPECT_EQ(Write(scene, leaf.get(), true),
              "v 7.000000 8.000000 9.000000\nv 4.000000 5.000000 6.000000\n"
              "v 1.000000 2.000000 3.000000\nf -3 -2 -1\n\n\n");
    EXPECT_EQ(scene.verticesSaved, 6);
}

TEST(WritersTest, NumbersAreFixedWithSixDecimals) {
    Scene scene;
    const auto leaf = LeafOf({Triangle{Vec3{-0.5f, 1234567.0f, -0.0f}, Vec3{}, Vec3{}}});
    const std::string text = Write(scene, leaf.get(), false);
    EXPECT_NE(text.find("\n-0.500000,1234567.000000,-0.000000\n"), std::string::npos) << text;
}

TEST(WritersTest, LeafWritesItsListsLastToFirst) {
    Scene scene;
    const auto leaf = LeafOf({Tagged(1), Tagged(2)});
    EXPECT_EQ(Order(scene, leaf.get()), (std::vector<float>{2, 1}));
}

TEST(WritersTest, SplitPlaneAndViewDirectionChooseTheSideFirst) {
    struct Case {
        const char* what;
        Vec3 normal;
        Vector view;
        std::vector<float> order;  // front leaf is 1, back leaf is 2
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"normal along V", {1, 0, 0}, {1, 0, 0}, {2, 1}},
        {"normal against V", {-1, 0, 0}, {1, 0, 0}, {1, 2}},
        {"zero normal", {0, 0, 0}, {1, 0, 0}, {1, 2}},
        {"product exactly zero", {1, 1, 0}, {1, -1, 0}, {1, 2}},
        {"NaN normal", {nan, 0, 0}, {1, 0, 0}, {1, 2}},
        {"preset V", {0, 0, 1}, Scene::kPresetDirection, {2, 1}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.viewDirection = c.view;
        const auto root = InnerOf(c.normal, LeafOf({Tagged(1)}), LeafOf({Tagged(2)}));
        EXPECT_EQ(Order(scene, root.get()), c.order) << c.what;
    }
}

TEST(WritersTest, NothingToWriteLeavesTheCountAlone) {
    Scene scene;
    scene.verticesSaved = 7;
    EXPECT_EQ(Write(scene, nullptr, true), "");
    // One child is a leaf with no triangles and the other a node with neither triangles nor
    // children. Neither may leave so much as a blank line in the text.
    const auto empty = InnerOf({1, 0, 0}, LeafOf({}), std::make_unique<Node>());
    EXPECT_EQ(Write(scene, empty.get(), false), "");
    EXPECT_EQ(scene.verticesSaved, 7);
}

TEST(WritersTest, EveryTriangleOnceWhateverTheViewDirection) {
    // A random tree of 200 leaves with one tagged triangle each, and inner nodes with random
    // planes and sometimes a missing child.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 200; ++i) {
        nodes.push_back(LeafOf({Tagged(static_cast<float>(i))}));
    }
    // Each round takes the last tree off the list and joins it with a random one of the rest,
    // whose slot then holds the new parent. The list gets shorter by one and no leaf is lost, so
    // after 199 rounds a single tree has all 200.
    while (nodes.size() > 1) {
        auto back = std::move(nodes.back());
        nodes.pop_back();
        const size_t at = random() % nodes.size();
        nodes[at] = InnerOf({unit(random), unit(random), unit(random)}, std::move(nodes[at]),
                            std::move(back));
    }
    std::vector<float> all;
    for (int i = 0; i < 200; ++i) {
        all.push_back(static_cast<float>(i));
    }
    std::vector<std::vector<float>> orders;
    for (Vector view : {Vector{1, 0, 0}, Vector{0, -1, 0}, Vector{0.3, 0.2, -0.9}}) {
        Scene scene;
        scene.viewDirection = view;
        std::vector<float> order = Order(scene, nodes[0].get());
        EXPECT_EQ(scene.verticesSaved, 600);
        // The order as written is kept before the sort below, which is there only to compare the
        // set of tags.
        orders.push_back(order);
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, all);
    }
    EXPECT_NE(orders[0], orders[1]) << "the direction changes the order";
}

// Threads make pieces of about a thousand triangles, which go out in order: the same bytes as
// one thread gives, with leaves shorter and longer than a piece, empty ones, and corners that
// come again within a leaf and across the pieces of one.
TEST(WritersTest, ThreadsWriteTheSameBytesAsOne) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-40, 40);
    auto leaf = [&](size_t triangles) {
        std::vector<Triangle> list;
        for (size_t i = 0; i < triangles; ++i) {
            Triangle triangle;
            for (Vec3& point : triangle) {
                point = {coordinate(random) / 8.0f, coordinate(random) * 1.5f, 0.25f};
            }
            list.push_back(triangle);
        }
        return LeafOf(std::move(list));
    };
    std::unique_ptr<Node> tree = leaf(3);
    for (const size_t size : {0, 1, 1023, 1024, 1025, 3000, 5, 0, 2048, 7}) {
        tree = InnerOf({0.5f, -1, 0.25f}, leaf(size), std::move(tree));
    }
    for (const bool obj : {false, true}) {
        Scene scene;
        const std::string one = Write(scene, tree.get(), obj);
        const int32_t vertices = scene.verticesSaved;
        EXPECT_EQ(vertices, 3 * 8136);
        for (const unsigned threads : {2u, 3u, 8u}) {
            scene.verticesSaved = 0;
            EXPECT_TRUE(Write(scene, tree.get(), obj, threads) == one) << threads << " threads";
            EXPECT_EQ(scene.verticesSaved, vertices);
        }
    }
}

TEST(WritersTest, WriteErrorsAreReported) {
    // On Linux this device can be opened like a file, but writing to it fails with ENOSPC, as on a
    // full disk.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    Scene scene;
    const auto leaf = LeafOf({Tagged(1)});
    // The text of one triangle is short enough to wait in a stdio buffer, where the error shows
    // only on a flush. The result must therefore take the flush into account.
    EXPECT_FALSE(scene.WriteObj(full, leaf.get()));
    int error = 0;
    std::vector<Triangle> many(5000, Tagged(2));
    const auto large = LeafOf(std::move(many));
    // With 5000 triangles there are several pieces for the four threads, and the error has to come
    // back through them with its errno value intact.
    EXPECT_FALSE(scene.WriteObj(full, large.get(), &error, 4)) << "with threads too";
    EXPECT_EQ(error, ENOSPC);
    std::fclose(full);
}

}  // namespace
}  // namespace veldmark
