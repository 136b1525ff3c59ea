// The preview drawn for real: frames grabbed from the view, checked where the scene projects.
#include <gtest/gtest.h>
#include <cmath>

#include <QImage>
#include <QTest>
#include <memory>

#include "app/preview/model_preview.h"
#include "app/preview/preview_view.h"
#include "archive/wld_input.h"
#include "model/build_model.h"
#include "scene/scene.h"
#include "tests/objects_fixture.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

// The view is resized to these and Project scales by them, so a frame has to come back at exactly
// this size for a projected point to name the right pixel. Frame checks that.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Taken from the renderer's own constant, so the tests still tell drawn pixels from empty ones
// when that colour is changed.
QColor Background() {
    return QColor::fromRgbF(PreviewRenderer::kBackground[0], PreviewRenderer::kBackground[1],
                            PreviewRenderer::kBackground[2]);
}

// Compares channel by channel and ignores alpha. With the default tolerance (128, 0, 128) matches
// (131, 0, 125) but not (132, 0, 128): one channel too far off is enough.
bool Near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(const QColor& c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue());
}

// A square of the plane z = height, from (x0, y0) to (x1, y1), facing up, its uvs from 0 to 1.
void AddQuad(PreviewScene& scene, uint32_t material, float x0, float y0, float x1, float y1,
             float height, Colour colour) {
    // Each call appends a mesh of its own, so the order of the calls is the order in which the
    // scene lists the squares.
    PreviewMesh mesh;
    // With x0 < x1 and y0 < y1 the corners run counter-clockwise seen from +z, which agrees with
    // the normal.
    mesh.positions = {{x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}};
    mesh.normals.assign(4, {0.0f, 0.0f, 1.0f});
    mesh.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.colours.assign(4, colour);
    // The two triangles meet along the diagonal from corner 0 to corner 2, the one edge inside the
    // square; the wireframe test counts its pixels.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    // First index, index count, material. The material is not checked against the scene's list
    // here.
    mesh.batches = {{0, 6, material}};
    scene.meshes.push_back(std::move(mesh));
}

class PreviewGlTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test's body, so no body
    // runs with a null view.
    void SetUp() override {
        QString why;
        if (!PreviewView::OpenGlAvailable(&why)) {
            GTEST_SKIP() << why.toStdString()
                         << " CTest runs these tests on Xvfb with Mesa's software renderer "
                            "(the packages xvfb and libgl1-mesa-dri).";
        }
        view = std::make_unique<PreviewView>();
        view->resize(kWidth, kHeight);
        view->show();
        // show() only asks for the window, which the windowing system maps later; a frame is not
        // grabbed before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Draws a frame; fails the test when the view cannot draw.
    QImage Frame() {
        // A function that returns a value cannot use ASSERT, so a failure is recorded and the test
        // goes on with whatever image came back. failure() is read after the grab, so that it
        // covers this frame too.
        QImage frame = view->GrabFrame();
        EXPECT_EQ(view->failure().toStdString(), "");
        EXPECT_EQ(frame.size(), QSize(kWidth, kHeight));
        return frame;
    }
    // Where a point of the world lands in the frame.
    QPointF Project(float x, float y, float z) const {
        // Uses the camera as it is now, so a point must be projected after SetScene and LookFrom,
        // with the same camera as the frame it is compared with.
        const QVector4D clip =
            view->camera().ViewProjection(view->Aspect()) * QVector4D(x, y, z, 1.0f);
        // Dividing by w gives -1 to 1 on both axes. The centre (0, 0) lands on (160, 120); y is
        // turned over because row 0 of the image is its top, so y = 1 gives row 0.
        return {(clip.x() / clip.w() + 1.0f) / 2.0f * kWidth,
                (1.0f - clip.y() / clip.w()) / 2.0f * kHeight};
    }
    QColor At(const QImage& frame, float x, float y, float z) const {
        // Rounds to a whole pixel and clamps it to the frame, so a point projected outside reads
        // the nearest edge pixel instead of an invalid colour.
        const QPoint at = Project(x, y, z).toPoint();
        return frame.pixelColor(std::clamp(at.x(), 0, kWidth - 1),
                                std::clamp(at.y(), 0, kHeight - 1));
    }

    std::unique_ptr<PreviewView> view;
};

TEST_F(PreviewGlTest, SampleZoneIsDrawnWhereItsBoundsProjectInItsGrey) {
    Scene scene;
    ASSERT_TRUE(scene.loadedFile.Load(test::SourcePath("examples/sample.wld")));
    scene.BuildTree();
    PreviewScene preview = PreviewOfScene(scene);
    const PreviewBounds bounds = preview.Bounds();
    view->SetScene(std::move(preview));
    const QImage frame = Frame();
    EXPECT_EQ(view->uploadReport().triangles, 318u);

    QPointF low(kWidth * 2.0, kHeight * 2.0);
    QPointF high(-kWidth, -kHeight);
    for (int corner = 0; corner < 8; ++corner) {
        const QPointF at = Project((corner & 1) ? bounds.max.x : bounds.min.x,
                                   (corner & 2) ? bounds.max.y : bounds.min.y,
                                   (corner & 4) ? bounds.max.z : bounds.min.z);
        low = {std::min(low.x(), at.x()), std::min(low.y(), at.y())};
        high = {std::max(high.x(), at.x()), std::max(high.y(), at.y())};
    }
    const QRectF box(low, high);
    // Fitted: the box reaches across most of the frame, and stays inside it.
    EXPECT_GT(std::max(box.width() / kWidth, box.height() / kHeight), 0.85);
    EXPECT_GE(box.left(), -1.0);
    EXPECT_GE(box.top(), -1.0);
    EXPECT_LE(box.right(), kWidth + 1.0);
    EXPECT_LE(box.bottom(), kHeight + 1.0);

    const QRect outside = box.toAlignedRect().adjusted(-2, -2, 2, 2);
    const QRect gizmo(0, kHeight - 110, 110, 110);
    const QColor grey(kPreviewGrey.r, kPreviewGrey.g, kPreviewGrey.b);
    int inside = 0;
    int drawn = 0;
    int strays = 0;
    int coloured = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            const bool background = Near(pixel, Background(), 1);
            if (!outside.contains(x, y)) {
                strays += !background && !gizmo.contains(x, y);
                continue;
            }
            if (!box.contains(x + 0.5, y + 0.5) || gizmo.contains(x, y)) {
                continue;
            }
            ++inside;
            if (!background) {
                ++drawn;
                // Grey, lit between a third and all of the surface's own grey.
                const bool isGrey = std::abs(pixel.red() - pixel.green()) <= 2 &&
                                    std::abs(pixel.green() - pixel.blue()) <= 2 &&
                                    pixel.red() <= grey.red() + 1 &&
                                    pixel.red() >= grey.red() * 0.35 - 2;
                coloured += !isGrey;
            }
        }
    }
    EXPECT_EQ(strays, 0) << "pixels drawn outside the projected bounds";
    EXPECT_GT(drawn, inside * 2 / 5) << drawn << " of " << inside << " pixels in the bounds drawn";
    EXPECT_EQ(coloured, 0) << "pixels of the zone in other colours than its grey";
    // The gizmo: the axes and V over the corner.
    int gizmoDrawn = 0;
    for (int y = gizmo.top(); y < kHeight; ++y) {
        for (int x = 0; x < gizmo.right(); ++x) {
            gizmoDrawn += !Near(frame.pixelColor(x, y), Background(), 1) && !box.contains(x, y);
        }
    }
    EXPECT_GT(gizmoDrawn, 100);
}

// The sample zone's archive, with its bitmaps, as the window previews it.
PreviewScene SampleArchivePreview() {
    // The checks are EXPECTs because the function returns a value: a sample that fails to open is
    // reported, and the calling test still runs on what was built.
    ZoneInput zone;
    WldFile file;
    EXPECT_TRUE(zone.Open(test::SourcePath("examples/sample.s3d").string()));
    EXPECT_TRUE(zone.Load(file, {}));
    const ModelResult built = BuildZoneModel(file, zone.BitmapsOf(FolderTextureSource));
    EXPECT_FALSE(built.model.textures.empty());
    return PreviewOfModel(built.model);
}

// Counts the pixels that differ from the background, without the gizmo's corner. When drawn is
// given, one flag a pixel is appended row by row, so the caller passes an empty vector, and two
// frames of one size can be compared index by index.
int DrawnPixels(const QImage& frame, std::vector<bool>* drawn = nullptr) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool here = !Near(frame.pixelColor(x, y), Background(), 1) &&
                              !(x < 110 && y >= frame.height() - 110);  // the gizmo
            count += here;
            if (drawn != nullptr) {
                drawn->push_back(here);
            }
        }
    }
    return count;
}

TEST_F(PreviewGlTest, SampleArchiveIsDrawnInTheColoursOfItsTextures) {
    view->SetScene(SampleArchivePreview());
    const QImage frame = Frame();
    EXPECT_EQ(view->uploadReport().texturesDropped, 0u);
    int coloured = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QColor c = frame.pixelColor(x, y);
            // The spread between the strongest and weakest channel tells colour from grey at any
            // brightness: (90, 70, 60) has 30 and counts, (80, 78, 75) has 5 and does not.
            coloured += std::max({c.red(), c.green(), c.blue()}) -
                            std::min({c.red(), c.green(), c.blue()}) >
                        24;
        }
    }
    const int drawn = DrawnPixels(frame);
    // A fifth of the frame is 15360 pixels. Without this floor, an almost empty frame could
    // satisfy the share of coloured pixels below.
    EXPECT_GT(drawn, kWidth * kHeight / 5);
    EXPECT_GT(coloured, drawn / 4) << "textured, not grey";
}

// The masked surfaces of the sample alone, drawn as they are and then as if opaque: the holes
// of their textures show the background, and nothing is drawn that the opaque surface lacks.
TEST_F(PreviewGlTest, MaskedTexelsOfTheSampleArchiveAreSeeThrough) {
    PreviewScene scene = SampleArchivePreview();
    // Stops at the first material that is both masked and textured, or at the size of the list
    // when there is none, which the assertion below catches before the index is used.
    uint32_t masked = 0;
    while (masked < scene.materials.size() &&
           (scene.materials[masked].mode != SurfaceMode::kMasked ||
            scene.materials[masked].texture < 0)) {
        ++masked;
    }
    ASSERT_LT(masked, scene.materials.size()) << "the sample has a masked, textured material";
    for (PreviewMesh& mesh : scene.meshes) {
        // Only the batches go. Materials keep their places, so the index in masked stays right.
        std::erase_if(mesh.batches,
                      [&](const PreviewBatch& batch) { return batch.material != masked; });
    }
    // Copied before scene is moved into the view. The two scenes differ in this one mode and share
    // their geometry, which is what lets their frames be compared pixel by pixel.
    PreviewScene opaque = scene;
    opaque.materials[masked].mode = SurfaceMode::kOpaque;

    view->SetScene(std::move(scene));
    std::vector<bool> withHoles;
    const int holed = DrawnPixels(Frame(), &withHoles);
    view->SetScene(std::move(opaque));
    std::vector<bool> whole;
    const int solid = DrawnPixels(Frame(), &whole);
    int strays = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A hole can only take pixels away, so a pixel drawn with the mask but not without it is a
        // stray.
        strays += withHoles[i] && !whole[i];
    }
    EXPECT_GT(solid, 500);
    EXPECT_GT(holed, solid / 10) << "the texture's solid texels are drawn";
    EXPECT_GT(solid - holed, 100) << "its holes are see-through";
    EXPECT_EQ(strays, 0);
}

TEST_F(PreviewGlTest, MaskedTexelsAreSeeThroughFromBothSides) {
    PreviewScene scene;
    // Mode, factor and texture index; -1 means no texture, so the lower square shows its vertex
    // colour.
    scene.materials = {{SurfaceMode::kMasked, 1.0f, 0}, {SurfaceMode::kOpaque, 1.0f, -1}};
    // Left texel solid red, right texel a hole.
    scene.textures = {{2, 1, {255, 0, 0, 255, 0, 0, 255, 0}}};
    // The masked square lies 0.3 above the green one, so from above the green can be seen only
    // through the hole.
    AddQuad(scene, 0, -1, -1, 1, 1, 0.3f, {255, 255, 255, 255});
    AddQuad(scene, 1, -1, -1, 1, 1, 0.0f, {0, 255, 0, 255});
    view->SetScene(std::move(scene));
    view->LookFrom({0, 0, 1});
    QImage frame = Frame();
    EXPECT_EQ(view->uploadReport().texturesDropped, 0u);
    // u runs from 0 to 1 along x, so x = -0.5 and x = 0.5 fall on u = 0.25 and 0.75, the centres
    // of the two texels and farthest from the seam. The hole's texel is blue with alpha 0, so a
    // hole that is drawn would not pass for the green.
    const QColor solid = At(frame, -0.5f, 0.0f, 0.3f);
    const QColor hole = At(frame, 0.5f, 0.0f, 0.3f);
    EXPECT_GT(solid.red(), 200) << Describe(solid);
    EXPECT_LT(solid.green(), 40) << Describe(solid);
    EXPECT_TRUE(Near(hole, QColor(0, 255, 0), 4))
        << "the green below shows through: " << Describe(hole);

    // From below, the masked square alone: its solid half is there, its hole shows the
    // background.
    PreviewScene masked;
    masked.materials = {{SurfaceMode::kMasked, 1.0f, 0}};
    masked.textures = {{2, 1, {255, 0, 0, 255, 0, 0, 255, 0}}};
    AddQuad(masked, 0, -1, -1, 1, 1, 0.3f, {255, 255, 255, 255});
    view->SetScene(std::move(masked));
    // The squares face up, so this looks at a back face: culling it would lose the red half, and
    // the first check below would fail.
    view->LookFrom({0, 0, -1});
    frame = Frame();
    // The limit is lower than the 200 used from above, leaving room for a darker lit underside.
    EXPECT_GT(At(frame, -0.5f, 0.0f, 0.3f).red(), 150) << Describe(At(frame, -0.5f, 0.0f, 0.3f));
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.0f, 0.3f), Background(), 1));
}

// The gizmo comes last, over everything: its dark disc shows over a white square that fills the
// view, between the arms' tips and its rim.
TEST_F(PreviewGlTest, TheAxesGizmoIsDrawnOverTheSurfaces) {
    PreviewScene scene;
    scene.materials = {{SurfaceMode::kOpaque, 1.0f, -1}};
    AddQuad(scene, 0, -100, -100, 100, 100, 0.0f, {255, 255, 255, 255});
    AddQuad(scene, 0, -1, -1, 1, 1, 0.0f, {255, 255, 255, 255});
    view->SetScene(std::move(scene));
    view->LookFrom({0, 0, 1});
    const QImage frame = Frame();
    // The disc's centre and radius, as PreviewView draws it: 38 + 10 pixels, 52 from the corner.
    const QPointF centre(52, kHeight - 52);
    int dark = 0;
    for (int step = 0; step < 8; ++step) {
        const double angle = step * 3.14159265358979 / 4;
        const QPointF at = centre + 43.0 * QPointF(std::cos(angle), std::sin(angle));
        const QColor pixel = frame.pixelColor(at.toPoint());
        dark += pixel.red() < 120 && pixel.green() < 120 && pixel.blue() < 120;
    }
    EXPECT_GE(dark, 6) << "the disc is dark over the white square";
    const QColor away = frame.pixelColor(kWidth / 2, kHeight / 4);
    EXPECT_GT(away.red(), 150) << "the square is white where the gizmo is not: " << Describe(away);
}

// Seen from above, where the light falls straight on the squares: the transparent square is
// listed first, yet blends over the opaque one below it; the additive one adds; the invisible
// one shows only when asked.
TEST_F(PreviewGlTest, BlendedSurfacesComeAfterTheOpaqueOnes) {
    PreviewScene scene;
    scene.materials = {{SurfaceMode::kTransparent, 0.5f, -1},
                       {SurfaceMode::kSky, 1.0f, -1},
                       {SurfaceMode::kAdditive, 1.0f, -1},
                       {SurfaceMode::kInvisible, 1.0f, -1}};
    AddQuad(scene, 0, -1, -1, 1, 1, 0.2f, {0, 0, 255, 255});
    AddQuad(scene, 1, -1, -1, 1, 1, 0.0f, {255, 0, 0, 255});
    // The additive square covers the quarter x > 0, y < 0 and the invisible one x < 0, y > 0, so
    // each can be checked beside quarters it does not touch.
    AddQuad(scene, 2, 0, -1, 1, 0, 0.25f, {0, 255, 0, 255});
    AddQuad(scene, 3, -1, 0, 0, 1, 0.3f, {255, 255, 255, 255});
    view->SetScene(std::move(scene));
    view->LookFrom({0, 0, 1});
    QImage frame = Frame();
    // Half of the blue (0, 0, 255) over half of the red (255, 0, 0) is 127.5 in both channels. The
    // additive green on top leaves those two and raises green to 255. Had the blue been blended
    // first, it would have mixed with the background and not the red.
    const QColor half(128, 0, 128);
    EXPECT_TRUE(Near(At(frame, -0.5f, -0.5f, 0.2f), half, 4))
        << Describe(At(frame, -0.5f, -0.5f, 0.2f));
    EXPECT_TRUE(Near(At(frame, 0.5f, -0.5f, 0.25f), QColor(128, 255, 128), 4))
        << Describe(At(frame, 0.5f, -0.5f, 0.25f));
    EXPECT_TRUE(Near(At(frame, -0.5f, 0.5f, 0.3f), half, 4))
        << "hidden: " << Describe(At(frame, -0.5f, 0.5f, 0.3f));

    // The first option is the wireframe, the second shows invisible surfaces.
    view->SetOptions({false, true});
    frame = Frame();
    EXPECT_FALSE(Near(At(frame, -0.5f, 0.5f, 0.3f), half, 20))
        << "shown: " << Describe(At(frame, -0.5f, 0.5f, 0.3f));
    // The quarter x > 0, y > 0 has neither the additive nor the invisible square over it, so the
    // option must leave its colour as it was.
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.5f, 0.2f), half, 4))
        << Describe(At(frame, 0.5f, 0.5f, 0.2f));
}

TEST_F(PreviewGlTest, WireframeDrawsTheEdgesAlone) {
    PreviewScene scene;
    scene.materials = {{}};
    AddQuad(scene, 0, -1, -1, 1, 1, 0.0f, kPreviewGrey);
    view->SetScene(std::move(scene));
    view->LookFrom({0, 0, 1});
    // Counts empty and drawn pixels within 0.9 of the centre, which leaves out the square's four
    // outer edges: in wireframe only the diagonal remains.
    auto count = [&](const QImage& frame) {
        int background = 0;
        int drawn = 0;
        // Seen from straight above the square projects upright, so two opposite corners are enough
        // to span it.
        const QRectF square = QRectF(Project(-0.9f, 0.9f, 0.0f), Project(0.9f, -0.9f, 0.0f));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (square.contains(x, y)) {
                    (Near(frame.pixelColor(x, y), Background(), 1) ? background : drawn)++;
                }
            }
        }
        return std::pair(background, drawn);
    };
    const auto [filledBackground, filledDrawn] = count(Frame());
    EXPECT_EQ(filledBackground, 0);
    view->SetOptions({true, false});
    const auto [wireBackground, wireDrawn] = count(Frame());
    // Less than a tenth of the inside may be drawn, which a filled square cannot meet; the next
    // check rules out a frame with no lines at all.
    EXPECT_GT(wireBackground, 9 * wireDrawn) << "mostly empty inside";
    EXPECT_GT(wireDrawn, 50) << "the diagonal";
}

TEST_F(PreviewGlTest, WhatNamesNothingIsLeftOut) {
    PreviewScene scene;
    scene.materials = {{}};
    AddQuad(scene, 0, -1, -1, 1, 1, 0.0f, kPreviewGrey);
    PreviewMesh bad;
    bad.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    bad.indices = {0, 1, 7, 0, 1, 2};
    // With six indices, three vertices and two materials, the first batch has one triangle that
    // names vertex 7 and one that is whole, the second runs from index 3 to 9, past the end, and
    // the third names material 5.
    bad.batches = {{0, 6, 0}, {3, 6, 0}, {0, 3, 5}};
    scene.meshes.push_back(bad);
    // A 4 by 4 texture needs 64 bytes of RGBA and this has three, so it is dropped.
    scene.textures = {{4, 4, {1, 2, 3}}};
    // Names a texture that is not there. Its square is still expected to be drawn: the last 2 in
    // the sum of triangles below.
    scene.materials.push_back({SurfaceMode::kOpaque, 1.0f, 99});
    AddQuad(scene, 1, -1, -1, 1, 1, -0.5f, kPreviewGrey);
    view->SetScene(std::move(scene));
    Frame();
    const PreviewUploadReport& report = view->uploadReport();
    EXPECT_EQ(report.triangles, 2u + 1u + 2u);
    EXPECT_EQ(report.trianglesDropped, 1u);
    EXPECT_EQ(report.batchesDropped, 2u);
    EXPECT_EQ(report.texturesDropped, 1u);
}

// A source whose every bitmap is 2 x 2 pixels of one colour.
TextureSource Plain(std::array<uint8_t, 3> colour) {
    // The colour is captured by copy, as the source is called after Plain has returned. The name
    // asked for is ignored.
    return [colour](std::string_view) -> std::optional<std::vector<uint8_t>> {
        BmpFields bitmap;
        bitmap.width = bitmap.height = 2;
        bitmap.palette = {{0, 0, 0}, colour};
        // Each pixel names palette entry 1, the colour; with one colour throughout, neither the
        // uvs nor filtering can change what is seen.
        bitmap.pixels = {1, 1, 1, 1};
        return WriteBmp8(bitmap);
    };
}

// A zone of one blue square, 8 by 8 on z = 0, and a red triangle (0, 0, 0), (4, 0, 0), (0, 2, 0)
// placed twice over it: as it is at (1, 5, 1), and turned a quarter (128 512ths) at (6, 1, 1),
// where its +x runs along the zone's +y and its +y along -x. Seen from above, each red corner
// is where the placements put it, and nowhere else.
TEST_F(PreviewGlTest, PlacedObjectsAreDrawnWhereTheirPlacementsPutThem) {
    test::ObjectsFixture zone;
    MeshFields triangle;
    triangle.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}};
    triangle.triangles = {{0, 2, 1}};
    triangle.list3 = {0, 0, 127, 0, 0, 127, 0, 0, 127};
    AddRun(triangle.list7, 1, 0);
    AddRun(triangle.list8, 3, 0);
    zone.Model("MARK", triangle);
    zone.Place("MARK", {1, 5, 1});
    zone.Place("MARK", {6, 1, 1}, {128, 0, 0});
    const ModelResult built = zone.Build({}, Plain({230, 20, 20}), Plain({40, 60, 200}));
    ASSERT_EQ(built.model.placements.size(), 2u);
    view->SetScene(PreviewOfModel(built.model));
    view->LookFrom({0, 0, 1});
    // The gizmo's disc in the lower left corner would cover a corner of the first triangle.
    PreviewOptions noAxes;
    noAxes.axes = false;
    view->SetOptions(noAxes);
    const QImage frame = Frame();
    EXPECT_EQ(view->uploadReport().placements, 2u);
    EXPECT_EQ(view->uploadReport().triangles, 2u + 2u);

    auto red = [](const QColor& c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; };
    auto blue = [](const QColor& c) { return c.blue() > 100 && c.red() < 80; };
    struct Case {
        const char* where;
        float x, y;
        bool isRed;
    };
    const Case cases[] = {
        {"the first, as it is", 1 + 4 / 3.0f, 5 + 2 / 3.0f, true},
        {"the second, turned", 6 - 2 / 3.0f, 1 + 4 / 3.0f, true},
        {"the second, were it not turned", 6 + 4 / 3.0f, 1 + 2 / 3.0f, false},
        {"the second, were it turned the other way", 6 + 2 / 3.0f, 1 - 4 / 3.0f, false},
        {"the first, were it not moved", 4 / 3.0f, 2 / 3.0f, false},
        {"the ground between them", 6.5f, 6.5f, false},
    };
    for (const Case& c : cases) {
        const QColor pixel = At(frame, c.x, c.y, 1.0f);
        EXPECT_EQ(red(pixel), c.isRed) << c.where << ": " << Describe(pixel);
        if (!c.isRed && c.x > 0 && c.x < 8 && c.y > 0 && c.y < 8) {
            EXPECT_TRUE(blue(pixel)) << c.where << " is on the ground: " << Describe(pixel);
        }
    }
    // Each placement's three corners, a little inside the triangle.
    const PlacementTransform placed[] = {PlacementTransform(built.model.placements[0]),
                                         PlacementTransform(built.model.placements[1])};
    for (const PlacementTransform& placement : placed) {
        for (const Vec3& inside : {Vec3{0.3f, 0.3f, 0}, Vec3{3.2f, 0.2f, 0}, Vec3{0.2f, 1.5f, 0}}) {
            const Vec3 p = placement.Point(inside);
            EXPECT_TRUE(red(At(frame, p.x, p.y, p.z))) << Describe(At(frame, p.x, p.y, p.z));
        }
    }
}

// A red box, 4 units a side, placed twice on a blue ground 200 units across: at (20, 10, 0),
// a few pixels on the screen, and at (5000, 0, 0), far outside the zone, which the view does not
// fit. The first is an impostor, red where it projects and nowhere else; the second is outside.
TEST_F(PreviewGlTest, ASmallPlacedObjectIsDrawnAsAnImpostorInItsColour) {
    PreviewScene scene;
    scene.materials = {{}, {}};
    AddQuad(scene, 0, -100, -100, 100, 100, 0.0f, {40, 60, 200, 255});
    PreviewMesh box;
    // As with the bounds above, each bit picks a side: corner 5 is (2, -2, 4). The box stands on z
    // = 0.
    for (int corner = 0; corner < 8; ++corner) {
        box.positions.push_back(
            {(corner & 1) ? 2.0f : -2.0f, (corner & 2) ? 2.0f : -2.0f, (corner & 4) ? 4.0f : 0.0f});
    }
    box.colours.assign(8, {230, 20, 20, 255});
    // Two triangles on each face: -z, +z, -y, +y, -x, +x.
    box.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    box.batches = {{0, 36, 1}};
    // Three rows of a 3 by 4 matrix; the last column is the move, here (20, 10, 0) and then (5000,
    // 0, 0).
    box.placements = {{{{{1, 0, 0, 20}, {0, 1, 0, 10}, {0, 0, 1, 0}}}},
                      {{{{1, 0, 0, 5000}, {0, 1, 0, 0}, {0, 0, 1, 0}}}}};
    scene.meshes.push_back(std::move(box));
    view->SetScene(std::move(scene));
    view->LookFrom({1.0f, -0.5f, 1.0f});
    const QImage frame = Frame();
    EXPECT_EQ(view->uploadReport().placements, 2u);
    EXPECT_EQ(view->uploadReport().impostors, 1u) << "the box's pictures are taken";
    EXPECT_EQ(view->frameReport().impostors, 1u);
    // The ground is drawn too, but it has no placements and is not counted here. The three counts
    // add up to the box's two placements.
    EXPECT_EQ(view->frameReport().whole, 0u);
    EXPECT_EQ(view->frameReport().outside, 1u);

    auto red = [](const QColor& c) { return c.red() > 120 && c.green() < 60 && c.blue() < 60; };
    // The box is 4 high, so z = 2 is its middle, and red pixels are expected within 8 pixels of
    // where that point lands.
    const QPointF middle = Project(20, 10, 2);
    const QColor there = At(frame, 20, 10, 2);
    EXPECT_TRUE(red(there)) << Describe(there);
    int reds = 0;
    int strays = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool gizmo = x < 110 && y >= kHeight - 110;
            if (!gizmo && red(frame.pixelColor(x, y))) {
                ++reds;
                strays += std::hypot(x + 0.5 - middle.x(), y + 0.5 - middle.y()) > 8.0;
            }
        }
    }
    EXPECT_GT(reds, 4);
    EXPECT_EQ(strays, 0) << "of " << reds << " red pixels, away from where the box projects";
    EXPECT_TRUE(Near(At(frame, 40, 10, 0), QColor(40, 60, 200), 80)) << "the ground beside it";
}

// A box of 4 x 4 x 4 on the ground in `colour`, placed at each of `at`.
PreviewMesh PlacedBox(const std::vector<std::pair<float, float>>& at, Colour colour) {
    PreviewMesh box;
    for (int corner = 0; corner < 8; ++corner) {
        box.positions.push_back(
            {(corner & 1) ? 2.0f : -2.0f, (corner & 2) ? 2.0f : -2.0f, (corner & 4) ? 4.0f : 0.0f});
    }
    box.colours.assign(8, colour);
    box.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    box.batches = {{0, 36, 1}};
    for (const auto& [x, y] : at) {
        box.placements.push_back({{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, 0}}}});
    }
    return box;
}

// On the screen, the pictures of the impostors are taken a slice at a time while the window is
// idle, those of the meshes placed most often first: the first frame draws the others whole,
// and once the pictures are all there a frame comes by itself that draws every one as an
// impostor.
TEST_F(PreviewGlTest, TheFirstFrameComesBeforeEveryImpostorsPictureIsTaken) {
    PreviewScene scene;
    scene.materials = {{}, {}};
    AddQuad(scene, 0, -100, -100, 100, 100, 0.0f, {40, 60, 200, 255});
    // 12 meshes, the one placed most often last; 78 placements in a grid.
    uint32_t placements = 0;
    for (int mesh = 0; mesh < 12; ++mesh) {
        std::vector<std::pair<float, float>> at;
        for (int copy = 0; copy <= mesh; ++copy, ++placements) {
            at.push_back({-80.0f + 16.0f * static_cast<float>(placements % 11),
                          -80.0f + 16.0f * static_cast<float>(placements / 11)});
        }
        scene.meshes.push_back(PlacedBox(at, {230, 20, 20, 255}));
    }
    bool shown = false;
    PreviewFrameReport first;
    bool pendingAtFirst = false;
    int framesWithEveryPicture = 0;
    PreviewFrameReport last;
    view->onFrameShown = [&] {
        if (shown && !view->ImpostorsPending()) {
            ++framesWithEveryPicture;
            last = view->frameReport();
        }
    };
    view->onSceneShown = [&] {
        shown = true;
        first = view->frameReport();
        pendingAtFirst = view->ImpostorsPending();
    };
    view->SetScene(std::move(scene));
    view->LookFrom({0.0f, -0.3f, 1.0f});
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    EXPECT_TRUE(pendingAtFirst);
    EXPECT_EQ(view->uploadReport().impostors, 12u);
    EXPECT_GT(first.whole, 0u) << "those whose pictures are not there yet";
    EXPECT_GT(first.impostors, first.whole) << "the meshes placed most often come first";
    EXPECT_EQ(first.whole + first.impostors, placements);
    QTRY_VERIFY_WITH_TIMEOUT(framesWithEveryPicture > 0, 5000);
    EXPECT_EQ(last.impostors, placements);
    EXPECT_EQ(last.whole, 0u);
    view->onFrameShown = nullptr;
    view->onSceneShown = nullptr;
}

}  // namespace
}  // namespace veldmark
