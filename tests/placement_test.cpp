// A placement's rotation, scale and transform: the arithmetic every writer takes them from.
#include <cmath>
#include <limits>
#include <numbers>

#include "model/zone_model.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

// Angles are in degrees. Position and scale keep the defaults of Placement, and tests that need
// others set them afterwards.
Placement Turned(float heading, float pitch = 0, float roll = 0) {
    Placement placement;
    placement.heading = heading;
    placement.pitch = pitch;
    placement.roll = roll;
    return placement;
}

// Treats the point as a column, so column 0 of the matrix is where +x goes, column 1 where +y goes
// and column 2 where +z goes.
Vec3 Times(const Matrix3& m, const Vec3& p) {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
}

// The rotation of a unit quaternion, as a matrix.
Matrix3 MatrixOf(const Quaternion& q) {
    // The products are formed in double and rounded to float once at the end, which keeps this
    // helper's own error well below the 1e-6 allowed in the comparison.
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    auto f = [](double value) { return static_cast<float>(value); };
    return {{{f(1 - 2 * (y * y + z * z)), f(2 * (x * y - z * w)), f(2 * (x * z + y * w))},
             {f(2 * (x * y + z * w)), f(1 - 2 * (x * x + z * z)), f(2 * (y * z - x * w))},
             {f(2 * (x * z - y * w)), f(2 * (y * z + x * w)), f(1 - 2 * (x * x + y * y))}}};
}

// The results are compared with EXPECT_EQ, not EXPECT_NEAR. A cosine of 90 degrees taken through a
// rounded pi is a tiny number instead of 0, so a plain sine and cosine would fail here.
TEST(PlacementTest, QuarterTurnsOfTheHeadingAreExact) {
    struct Case {
        float heading;
        Vec3 x;  // where the model's +x goes
    };
    // Headings outside 0 to 360 must give the same exact results: -90 acts as 270, 450 as 90, and
    // five full turns as 0.
    const Case cases[] = {
        {0, {1, 0, 0}},    {90, {0, 1, 0}},  {180, {-1, 0, 0}},    {270, {0, -1, 0}},
        {-90, {0, -1, 0}}, {450, {0, 1, 0}}, {360 * 5, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Matrix3 m = Turned(c.heading).rotationMatrix();
        const Vec3 x = Times(m, {1, 0, 0});
        EXPECT_EQ(x.x, c.x.x) << c.heading;
        EXPECT_EQ(x.y, c.x.y) << c.heading;
        EXPECT_EQ(x.z, 0.0f) << c.heading;
        EXPECT_EQ(m[2][2], 1.0f) << c.heading;  // up stays up
    }
}

TEST(PlacementTest, HeadingTurnsCounterClockwiseSeenFromAbove) {
    // 373 of the file's 512ths: 262.265625 degrees, exactly.
    const float heading = 373 * (360.0f / 512);
    // 360 / 512 is 0.703125, which a float holds exactly, and so is its product with 373. No
    // tolerance is needed.
    EXPECT_EQ(heading, 262.265625f);
    const Vec3 x = Times(Turned(heading).rotationMatrix(), {1, 0, 0});
    // The expected direction is about (-0.135, -0.991). Turning the other way would give a
    // positive y.
    EXPECT_NEAR(x.x, std::cos(heading * std::numbers::pi / 180), 1e-6);
    EXPECT_NEAR(x.y, std::sin(heading * std::numbers::pi / 180), 1e-6);
    // A small turn moves +x toward +y.
    EXPECT_GT(Times(Turned(1).rotationMatrix(), {1, 0, 0}).y, 0);
}

TEST(PlacementTest, PitchTiltsAboutTheModelsSideBeforeTheHeadingTurnsIt) {
    // Pitch 90 lays the model's up along its +x; heading 90 then turns +x to the zone's +y.
    const Matrix3 m = Turned(90, 90).rotationMatrix();
    // The model's up shows the order of the turns: pitch first gives +x and then +y. With the
    // heading first, up would stay where it is and the pitch would leave it at +x.
    const Vec3 up = Times(m, {0, 0, 1});
    EXPECT_NEAR(up.x, 0, 1e-7);
    EXPECT_NEAR(up.y, 1, 1e-7);
    EXPECT_NEAR(up.z, 0, 1e-7);
    // Roll 90 turns the model's +y to its up, about its +x.
    const Vec3 side = Times(Turned(0, 0, 90).rotationMatrix(), {0, 1, 0});
    EXPECT_NEAR(side.z, 1, 1e-7);
}

TEST(PlacementTest, TheQuaternionIsTheMatrix) {
    const Placement cases[] = {Turned(0),
                               Turned(90),
                               Turned(262.265625f),
                               Turned(45, -1.40625f),
                               Turned(10, 20, 30),
                               Turned(-170, 95, -60),
                               Turned(359.296875f, -0.703125f)};
    for (const Placement& placement : cases) {
        const Quaternion q = placement.rotation();
        // MatrixOf holds only for a quaternion of length 1, so the length is checked before the
        // matrices are compared.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-6);
        const Matrix3 expected = placement.rotationMatrix();
        // Matrices are compared because a quaternion and its negative describe the same rotation,
        // so comparing components could fail on a correct result.
        const Matrix3 actual = MatrixOf(q);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(actual[r][c], expected[r][c], 1e-6)
                    << placement.heading << " " << placement.pitch << " " << placement.roll
                    << " at " << r << "," << c;
            }
        }
    }
    const Quaternion none = Turned(0).rotation();
    // Without a turn w has to be exactly 1, although -1 would describe the same rotation.
    EXPECT_EQ(none.w, 1.0f);
    EXPECT_EQ(none.z, 0.0f);
}

TEST(PlacementTest, ScalesAreBoundedAndNothingComesOutInfinite) {
    constexpr float kHuge = std::numeric_limits<float>::max();
    struct Case {
        float scale;
        float bounded;
    };
    // Sizes beyond 1e4 are cut to it with their sign kept, 0 stays 0, and NAN, which has no
    // nearest bound, becomes 1.
    const Case cases[] = {{2.5f, 2.5f},     {0, 0},   {1e30f, 1e4f}, {-1e30f, -1e4f},
                          {INFINITY, 1e4f}, {NAN, 1}, {kHuge, 1e4f}};
    for (const Case& c : cases) {
        // A heading of 30 mixes x and y, so large terms of both signs meet in one sum. In float,
        // kHuge times 1e4 would already be infinite, and infinity minus infinity would be NAN.
        Placement placement = Turned(30);
        placement.scale = c.scale;
        EXPECT_EQ(placement.boundedScale(), c.bounded) << c.scale;
        placement.position = {kHuge, -kHuge, 1};
        const PlacementTransform transform(placement);
        for (const Vec3& local : {Vec3{kHuge, kHuge, kHuge}, Vec3{-kHuge, 0, kHuge}}) {
            const Vec3 p = transform.Point(local);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.scale;
        }
    }
}

TEST(PlacementTest, TheTransformMovesTurnsAndScalesAndANegativeScaleMirrors) {
    Placement placement = Turned(90);
    placement.position = {10, 20, 30};
    placement.scale = 2;
    const PlacementTransform transform(placement);
    const Vec3 p = transform.Point({1, 0, 3});
    // Scaled by 2, (1, 0, 3) becomes (2, 0, 6), the heading of 90 turns it to (0, 2, 6), and the
    // position added gives (10, 22, 36). Moving before turning or scaling would give another
    // point.
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 22);
    EXPECT_EQ(p.z, 36);
    const Vec3 n = transform.Normal({1, 0, 0});
    // A normal is turned but neither moved nor scaled: y is 1, not 2 or 22.
    EXPECT_EQ(n.y, 1);
    EXPECT_FALSE(transform.mirrors());

    placement.scale = -2;
    const PlacementTransform mirrored(placement);
    EXPECT_TRUE(mirrored.mirrors());
    // The height is 30 + 3 * -2 = 24. The normal below is reversed as well, so y is -1 where it
    // was 1.
    EXPECT_EQ(mirrored.Point({1, 0, 3}).z, 24);
    EXPECT_EQ(mirrored.Normal({1, 0, 0}).y, -1);
}

}  // namespace
}  // namespace veldmark
