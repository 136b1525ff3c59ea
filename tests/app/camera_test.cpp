// The preview's camera: its directions, its fit and its limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "app/preview/camera.h"
#include "app/preview/preview_view.h"

namespace veldmark {
namespace {

TEST(OrbitCameraTest, LooksFromTheDirectionItIsGiven) {
    const QVector3D directions[] = {
        {1.21f, -0.23f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-3.0f, -4.0f, 0.5f}, {0.2f, 0.0f, -1.0f}};
    // Each direction gets a new camera, so none leans on the one before. The lengths differ on
    // purpose: (-3, -4, 0.5) is about 5.02 long, and only its unit vector, about (-0.597, -0.796,
    // 0.100), should come back.
    for (const QVector3D& direction : directions) {
        OrbitCamera camera;
        camera.LookFrom(direction);
        const QVector3D eye = camera.EyeDirection();
        EXPECT_NEAR((eye - direction.normalized()).length(), 0.0f, 1e-5f)
            << direction.x() << "," << direction.y() << "," << direction.z();
    }
    // Straight down cannot be seen with the up axis up: just short of it.
    OrbitCamera camera;
    camera.LookFrom({0.0f, 0.0f, 1.0f});
    EXPECT_GT(camera.EyeDirection().z(), 0.999f);
    // This goes on from the near-vertical direction set just above; on a new camera the check
    // would not show that the old direction was kept.
    camera.LookFrom({0.0f, 0.0f, 0.0f});
    EXPECT_GT(camera.EyeDirection().z(), 0.999f) << "a direction of no length changes nothing";
}

TEST(OrbitCameraTest, FitPutsTheWholeBoxInViewAndFillsIt) {
    // A wide, flat box, about 5521 by 5460 by 900 and off the origin, so that a fit which takes
    // the box for a cube or centres it on zero is likely to show.
    const PreviewBounds box{true, {-2803.8f, -2693.2f, -98.5f}, {2717.2f, 2766.3f, 801.8f}};
    for (const float aspect : {0.5f, 1.0f, 1.6f, 3.0f}) {
        for (const QVector3D& direction :
             {QVector3D(1.21f, -0.23f, 1.0f), QVector3D(0, -1, 0.1f), QVector3D(-1, 1, -1)}) {
            OrbitCamera camera;
            camera.LookFrom(direction);
            camera.Fit(box, aspect);
            const QMatrix4x4 transform = camera.ViewProjection(aspect);
            float reach = 0.0f;
            // The three low bits of the number choose max or min for x, y and z: corner 5 is max
            // x, min y, max z.
            for (int corner = 0; corner < 8; ++corner) {
                const QVector4D clip =
                    transform * QVector4D((corner & 1) ? box.max.x : box.min.x,
                                          (corner & 2) ? box.max.y : box.min.y,
                                          (corner & 4) ? box.max.z : box.min.z, 1.0f);
                // A corner at or behind the eye has no meaningful place after the division by w,
                // so the test stops here rather than go on to the checks below.
                ASSERT_GT(clip.w(), 0.0f);
                const QVector3D ndc = clip.toVector3DAffine();
                EXPECT_LE(std::abs(ndc.x()), 1.0f);
                EXPECT_LE(std::abs(ndc.y()), 1.0f);
                EXPECT_GT(ndc.z(), -1.0f) << "beyond the near plane";
                EXPECT_LT(ndc.z(), 1.0f) << "before the far plane";
                reach = std::max({reach, std::abs(ndc.x()), std::abs(ndc.y())});
            }
            // One corner has to come within 15% of an edge, or the camera stands too far off.
            // Either axis will do, since a narrow view is limited by its width and a wide one by
            // its height.
            EXPECT_GT(reach, 0.85f) << "aspect " << aspect;
        }
    }
}

TEST(OrbitCameraTest, OrbitStopsShortOfThePolesAndFlyMovesEyeAndTarget) {
    OrbitCamera camera;
    camera.Fit({true, {0, 0, 0}, {10, 10, 10}}, 1.0f);
    // Far more than it takes to reach the pole, so the limit decides where the eye ends. The
    // second call is twice as large to cross from the upper limit to the lower one.
    camera.Orbit(0.0f, 100000.0f);
    EXPECT_LT(camera.EyeDirection().z(), 1.0f);
    EXPECT_GT(camera.EyeDirection().z(), 0.99f);
    camera.Orbit(0.0f, -200000.0f);
    EXPECT_LT(camera.EyeDirection().z(), -0.99f);

    // Seen from +x, forward is exactly -x, which gives the flight below a plain expected offset.
    // Eye and target must both shift by it, or flying would also turn the camera or change its
    // distance.
    camera.LookFrom({1.0f, 0.0f, 0.0f});
    const QVector3D eye = camera.Eye();
    const QVector3D target = camera.target();
    camera.Fly({0.0f, 0.0f, 2.0f});  // forward, towards -x
    EXPECT_NEAR((camera.Eye() - eye - QVector3D(-2, 0, 0)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR((camera.target() - target - QVector3D(-2, 0, 0)).length(), 0.0f, 1e-4f);

    const float distance = camera.distance();
    camera.Zoom(1.0f);
    EXPECT_LT(camera.distance(), distance);
    // An extreme zoom out, to run into the upper limit of the distance.
    camera.Zoom(-1000.0f);
    EXPECT_LE(camera.distance(), camera.sceneRadius() * 100.0f);
}

// The view's mouse and keys, on any platform: the camera works without OpenGL.
class PreviewViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreviewScene scene;
        PreviewMesh mesh;
        mesh.positions = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 5}};
        mesh.indices = {0, 1, 2};
        mesh.batches = {{0, 3, 0}};
        scene.meshes.push_back(mesh);
        scene.materials = {{}};
        // The tests below press at (200, 150), the middle of this size.
        view.resize(400, 300);
        view.SetScene(std::move(scene));
        view.show();
        // Input is sent only to a window that is up; a fatal failure here keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    PreviewView view;
};

TEST_F(PreviewViewTest, DragsAndTheWheelOrbitPanAndZoom) {
    // Taken before any input: the pan is measured against both, and the later drag against the
    // eye's height, which still holds because the pan must not turn the camera.
    const QVector3D eye = view.camera().EyeDirection();
    const QVector3D target = view.camera().target();
    const QPoint centre(200, 150);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, centre);
    QTest::mouseMove(&view, centre + QPoint(50, 0));
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, centre + QPoint(50, 0));
    EXPECT_NEAR((view.camera().EyeDirection() - eye).length(), 0.0f, 1e-6f) << "a pan turns not";
    EXPECT_GT((view.camera().target() - target).length(), 1.0f);

    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(&view, centre + QPoint(0, 60));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 60));
    EXPECT_GT(view.camera().EyeDirection().z(), eye.z()) << "dragging down looks from higher";

    // Read after the drags, so that only the wheel accounts for the change.
    const float distance = view.camera().distance();
    // Qt counts 120 for one notch of a common wheel, so 240 is two notches. Each brings the eye to
    // 0.85 of its distance: 100 would become 85, then 72.25.
    QWheelEvent wheel(QPointF(centre), view.mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_NEAR(view.camera().distance(), distance * 0.85f * 0.85f, distance * 1e-4f);
}

TEST_F(PreviewViewTest, KeysFlyAndFFitsTheSceneAgain) {
    // A copy, not a reference: it has to keep the fitted state while the view's camera moves.
    const OrbitCamera fitted = view.camera();
    const QVector3D forward = -fitted.EyeDirection();
    QTest::keyPress(&view, Qt::Key_W);
    // The flight goes on while the key is held, and how far it gets depends on timing; the checks
    // below therefore look at its direction only.
    QTest::qWait(120);
    QTest::keyRelease(&view, Qt::Key_W);
    const QVector3D moved = view.camera().target() - fitted.target();
    EXPECT_GT(QVector3D::dotProduct(moved, forward), 0.0f);
    // For unit vectors the length of the cross product is the sine of the angle between them, so
    // this allows about 0.06 degrees. It is also near 0 for a flight straight back, which the dot
    // product above rules out.
    EXPECT_NEAR(QVector3D::crossProduct(moved.normalized(), forward).length(), 0.0f, 1e-3f)
        << "straight ahead";
    // The position is taken after a first wait and compared after a second, so that events still
    // queued at the release do not count as flight.
    QTest::qWait(50);
    const QVector3D stopped = view.camera().target();
    QTest::qWait(50);
    EXPECT_EQ(view.camera().target(), stopped) << "no flight once the key is up";

    QTest::keyClick(&view, Qt::Key_F);
    EXPECT_NEAR((view.camera().target() - fitted.target()).length(), 0.0f, 1e-4f);
    EXPECT_NEAR(view.camera().distance(), fitted.distance(), 1e-3f);
}

}  // namespace
}  // namespace veldmark
