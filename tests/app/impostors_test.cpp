// The impostors' choices: what a frame sees, how large, and which placements it draws whole.
#include <gtest/gtest.h>

#include <cmath>

#include "app/preview/impostors.h"

namespace veldmark {
namespace {

constexpr int kHeight = 600;

// An eye at (0, -100, 0) looking along +y, 60 degrees of field, from 1 to 1000 away.
FrameView LookingAlongY() {
    QMatrix4x4 viewProjection;
    viewProjection.perspective(60.0f, 1.0f, 1.0f, 1000.0f);
    viewProjection.lookAt({0, -100, 0}, {0, 0, 0}, {0, 0, 1});
    return FrameView(viewProjection, {0, -1, 0}, kHeight);
}

// Moved to `at`, turned by `quarters` quarter turns about z and scaled by `scale`.
PreviewTransform Placed(Vec3 at, int quarters = 0, float scale = 1.0f) {
    const float c = std::round(std::cos(quarters * 1.5707963f)) * scale;
    const float s = std::round(std::sin(quarters * 1.5707963f)) * scale;
    PreviewTransform transform;
    transform.rows = {{{c, -s, 0, at.x}, {s, c, 0, at.y}, {0, 0, scale, at.z}}};
    return transform;
}

TEST(FrameViewTest, TellsWhatIsOutsideAndHowLargeTheRestIs) {
    const FrameView view = LookingAlongY();
    struct Case {
        const char* what;
        QVector3D centre;
        float radius;
        bool outside;
    };
    const Case cases[] = {
        {"in the middle", {0, 0, 0}, 1, false},
        {"far to the left", {-200, 0, 0}, 1, true},
        {"far to the left, reaching in", {-200, 0, 0}, 150, false},
        {"above", {0, 0, 200}, 1, true},
        {"behind the eye", {0, -200, 0}, 1, true},
        {"beyond the far plane", {0, 1000, 0}, 1, true},
        {"at the edge of the field", {0, 900, 500}, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.Outside(c.centre, c.radius), c.outside) << c.what;
    }
    // At 100 away, a unit of the 600 pixels high screen is 300 / tan(30 degrees) / 100 pixels.
    const float perUnit = 300.0f / std::tan(0.5235988f) / 100.0f;
    EXPECT_NEAR(view.Pixels({0, 0, 0}, 1), 2 * perUnit, 1e-3f);
    EXPECT_NEAR(view.Pixels({40, 100, -30}, 5), 5 * perUnit, 1e-3f) << "twice as far, half";
    EXPECT_TRUE(std::isinf(view.Pixels({0, -99, 0}, 3))) << "the eye is in it";
}

TEST(ImpostorViewsTest, EachPictureHoldsItsBoxAndIsChosenNearItsEye) {
    const PlacedShape shape{{0, 0, 0}, {1, 2, 3}};
    for (int view = 0; view < kImpostorViews; ++view) {
        const QVector3D eye = ImpostorEye(view);
        EXPECT_NEAR(eye.length(), 1.0f, 1e-6f);
        EXPECT_EQ(NearestImpostorView((eye + QVector3D(0.1f, -0.05f, 0.05f)).normalized()), view);
        // The rectangle is the box's corners as the picture's axes see them, no larger.
        const QVector3D across = QVector3D::crossProduct(ImpostorUp(view), eye).normalized();
        const QVector3D up = QVector3D::crossProduct(eye, across);
        float wide = 0;
        float high = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p((corner & 1) ? 1 : -1, (corner & 2) ? 2 : -2, (corner & 4) ? 3 : -3);
            wide = std::max(wide, std::abs(QVector3D::dotProduct(p, across)));
            high = std::max(high, std::abs(QVector3D::dotProduct(p, up)));
        }
        const QVector2D half = ImpostorHalf(shape, view);
        EXPECT_NEAR(half.x(), wide, 1e-4f) << "view " << view;
        EXPECT_NEAR(half.y(), high, 1e-4f) << "view " << view;
    }
    EXPECT_EQ(ImpostorHalf(shape, 0), QVector2D(2, 3)) << "from +x: y across, z up";
    EXPECT_EQ(ImpostorHalf(shape, kImpostorViews - 1), QVector2D(2, 1)) << "from above";
}

// Nine tiles, told apart by their u, each outlined as a pine is: narrower at the top.
std::vector<AtlasTile> Tiles() {
    std::vector<AtlasTile> tiles;
    for (int view = 0; view < kImpostorViews; ++view) {
        tiles.push_back(
            {0.1f * view, 0.0f, 0.1f * view + 0.05f, 1.0f, -0.8f, 0.9f, -1.0f, 0.9f, -0.2f, 0.1f});
    }
    return tiles;
}

// A box 2 units a side standing on its placement's point.
constexpr PlacedShape kBox{{0, 0, 1}, {1, 1, 1}};

TEST(ChoosePlacementsTest, LeavesOutWhatIsOutsideDrawsLargeOnesWholeAndSmallOnesAsImpostors) {
    const FrameView view = LookingAlongY();
    const PreviewTransform placements[] = {
        Placed({0, 300, 0}),           // 400 away: some 5 pixels across
        Placed({-900, 300, 0}),        // outside, to the left
        Placed({0, -90, 0}),           // 10 away: some 100 pixels
        Placed({20, 300, 0}, 1),       // small, turned a quarter: its -x faces the eye
        Placed({0, 300, 0}, 0, 40.0f)  // as far, but forty times as large
    };
    const std::vector<AtlasTile> tiles = Tiles();
    PlacedFrame frame;
    std::vector<ImpostorCorner> quads;
    ChoosePlacements(view, kBox, placements, tiles, frame, quads);
    EXPECT_EQ(frame.visible, (std::vector<uint32_t>{0, 2, 3, 4}));
    EXPECT_EQ(frame.whole, (std::vector<uint32_t>{2, 4})) << "the nearest first";
    ASSERT_EQ(quads.size(), 8u);

    // Each square faces the eye around its box's middle, as wide and high as the box shows from
    // the side, with the tile of the side nearest the eye (-y for the first, -x for the turned),
    // cut to its outline, which keeps the texture coordinates of where it is.
    const struct {
        Vec3 middle;
        int view;
    } expected[] = {{{0, 300, 1}, 3}, {{20, 300, 1}, 2}};
    for (size_t square = 0; square < 2; ++square) {
        const ImpostorCorner* corner = &quads[4 * square];
        const Vec3& m = expected[square].middle;
        const float dx[] = {-1, 0.9f, 0.1f, -0.2f};
        const float dz[] = {-0.8f, -0.8f, 0.9f, 0.9f};
        const AtlasTile& tile = tiles[static_cast<size_t>(expected[square].view)];
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(corner[k].position.x, m.x + dx[k], 1e-4f) << square << " " << k;
            EXPECT_NEAR(corner[k].position.y, m.y, 1e-4f) << square << " " << k;
            EXPECT_NEAR(corner[k].position.z, m.z + dz[k], 1e-4f) << square << " " << k;
            EXPECT_NEAR(corner[k].uv.u, tile.u0 + 0.05f * (dx[k] + 1) / 2, 1e-6f);
            EXPECT_NEAR(corner[k].uv.v, (dz[k] + 1) / 2, 1e-6f);
        }
    }

    // Without pictures, every placement in view is drawn whole.
    quads.clear();
    ChoosePlacements(view, kBox, placements, {}, frame, quads);
    EXPECT_EQ(frame.visible, (std::vector<uint32_t>{0, 2, 3, 4}));
    EXPECT_EQ(frame.whole, (std::vector<uint32_t>{2, 0, 3, 4}));
    EXPECT_TRUE(quads.empty());
}

TEST(ChoosePlacementsTest, AnImpostorIsNeverLargerThanItsPicture) {
    // Walking away from the box, whose picture from the side is 2 units high: whole until 2
    // units show as kImpostorPixels of the 600, then an impostor.
    const FrameView view = LookingAlongY();
    const std::vector<AtlasTile> tiles = Tiles();
    const float switchAt = 2.0f * 300.0f / std::tan(0.5235988f) / kImpostorPixels - 100.0f;
    for (float y = -95.25f; y < 0.0f; y += 0.5f) {
        const PreviewTransform placement = Placed({0, y, 0});
        PlacedFrame frame;
        std::vector<ImpostorCorner> quads;
        ChoosePlacements(view, kBox, {&placement, 1}, tiles, frame, quads);
        ASSERT_EQ(frame.visible.size(), 1u);
        EXPECT_EQ(frame.whole.size(), y < switchAt ? 1u : 0u) << "at " << y;
        EXPECT_EQ(quads.size(), y < switchAt ? 0u : 4u) << "at " << y;
    }
}

// Whether a texel of a picture `size` a side, all four of its corners, is inside the outline.
bool Holds(const AtlasTile& tile, int size, int x, int y) {
    for (const int cx : {x, x + 1}) {
        for (const int cy : {y, y + 1}) {
            const float across = 2.0f * cx / size - 1.0f;
            const float up = 2.0f * cy / size - 1.0f;
            const float along = (up - tile.bottom) / (tile.top - tile.bottom);
            const float left = tile.lowLeft + (tile.highLeft - tile.lowLeft) * along;
            const float right = tile.lowRight + (tile.highRight - tile.lowRight) * along;
            const float slack = 1e-5f;
            if (up < tile.bottom - slack || up > tile.top + slack || across < left - slack ||
                across > right + slack) {
                return false;
            }
        }
    }
    return true;
}

TEST(OutlinePictureTest, HoldsEveryTexelShownAndCutsOffWhatIsClear) {
    constexpr int kSize = 16;
    struct Case {
        const char* what;
        bool (*shown)(int x, int y);
        float area;  // of the outline, most, of the square's 4
    };
    const Case cases[] = {
        {"a pine: narrower towards the top",
         [](int x, int y) { return x >= y / 2 && x < 16 - y / 2; }, 2.6f},
        {"a block in the middle", [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 12; },
         1.0f},
        {"a leaning post", [](int x, int y) { return x >= y / 2 && x < y / 2 + 3; }, 1.3f},
        {"all of it", [](int, int) { return true; }, 4.0f},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> alpha;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                alpha.push_back(c.shown(x, y) ? 255 : 0);
            }
        }
        AtlasTile tile;
        OutlinePicture(alpha, kSize, tile);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (c.shown(x, y)) {
                    EXPECT_TRUE(Holds(tile, kSize, x, y)) << c.what << ": " << x << "," << y;
                }
            }
        }
        const float area = (tile.top - tile.bottom) *
                           ((tile.lowRight - tile.lowLeft) + (tile.highRight - tile.highLeft)) / 2;
        EXPECT_LE(area, c.area + 1e-4f) << c.what;
        // Within the picture and its margin of a texel.
        for (const float side : {tile.lowLeft, tile.highLeft, tile.lowRight, tile.highRight}) {
            EXPECT_LE(std::abs(side), 1.0f + 2.0f / kSize) << c.what;
        }
    }
    // A picture of nothing is no square at all.
    AtlasTile tile;
    OutlinePicture(std::vector<uint8_t>(kSize * kSize, 0), kSize, tile);
    EXPECT_EQ(tile.top - tile.bottom, 0.0f);
}

TEST(SortNearestFirstTest, PutsTheSquaresInTheOrderOfTheirDistance) {
    const FrameView view = LookingAlongY();
    std::vector<ImpostorCorner> quads;
    for (const float y : {300.0f, 0.0f, 150.0f}) {
        for (int k = 0; k < 4; ++k) {
            quads.push_back({{k % 2 ? 1.0f : -1.0f, y, k < 2 ? -1.0f : 1.0f}, {y, float(k)}});
        }
    }
    SortNearestFirst(view, quads);
    ASSERT_EQ(quads.size(), 12u);
    const float order[] = {0, 150, 300};
    for (size_t i = 0; i < quads.size(); ++i) {
        EXPECT_EQ(quads[i].uv.u, order[i / 4]) << i;
        EXPECT_EQ(quads[i].uv.v, float(i % 4)) << "corners stay in their order";
    }
}

}  // namespace
}  // namespace veldmark
