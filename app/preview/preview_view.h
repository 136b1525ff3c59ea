#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "app/preview/camera.h"
#include "app/preview/preview_renderer.h"
#include "app/preview/preview_scene.h"
#include "scene/node.h"

namespace veldmark {

class PreviewCanvas;

// The 3-D view of the preview. The left button orbits about the target, the right or middle
// button (or Shift with the left one) pans, the wheel zooms; W/A/S/D or the arrows fly, E and Q
// (or Page Up and Page Down) rise and sink, Shift flies faster, F or Home fits the whole scene.
// A gizmo in the corner shows the zone's axes and the export direction V as the camera sees
// them. The drawing is an OpenGL canvas inside the view; where no OpenGL context can be made
// the view says so in its place, and the camera works all the same.
class PreviewView : public QWidget {
public:
    explicit PreviewView(QWidget* parent = nullptr);
    ~PreviewView() override;

    // Whether this platform gives OpenGL contexts; why not, when it does not. Asked once.
    static bool OpenGlAvailable(QString* why = nullptr);

    // A scene made ready for the GPU, by any thread (see PreviewRenderer::Prepare).
    struct PreparedScene {
        PreviewBounds bounds;
        uint64_t trianglesLeftOut = 0;
        size_t meshes = 0;
        PreviewRenderer::Prepared upload;
    };
    static PreparedScene Prepare(PreviewScene scene);
    // Draws `scene` from now on, seen whole from the export direction.
    void SetScene(PreviewScene scene);
    // With `keepCamera`, the camera stays where it is: a new frame of an animation.
    void SetScene(PreparedScene scene, bool keepCamera = false);
    bool HasScene() const { return bounds_.valid; }
    void SetOptions(const PreviewOptions& options);
    const PreviewOptions& options() const { return options_; }
    // The direction that the gizmo's V arrow shows.
    void SetExportDirection(const Vector& direction);
    const Vector& exportDirection() const { return exportDirection_; }
    // Turns the camera to look from `direction` and fits the scene.
    void LookFrom(const Vector& direction);
    void FitAll();

    const OrbitCamera& camera() const { return camera_; }
    float Aspect() const;
    // The window that the frames are drawn in, which takes its own input; null without OpenGL.
    QWindow* canvasWindow() const;
    // Draws a frame into an image and returns it; a null image without OpenGL.
    QImage GrabFrame();
    // Asks for a frame on the screen; onFrameShown follows once it is there.
    void RequestFrame();
    // Whether the pictures of the scene's impostors are still being taken: from the scene's
    // first frame on, the window's thread takes a slice of them whenever it is idle, its frames
    // meanwhile drawing whole the placements of meshes without them, and draws a frame with
    // them once they are all there.
    bool ImpostorsPending() const;
    // What the last upload took; why the view cannot draw, empty when it can.
    const PreviewUploadReport& uploadReport() const { return uploadReport_; }
    // What the last frame drew of the placed objects.
    const PreviewFrameReport& frameReport() const { return frameReport_; }
    const QString& failure() const { return failure_; }

    // Called after each change of the camera by the user.
    std::function<void()> onCameraMoved;
    // Called each time a frame has reached the screen.
    std::function<void()> onFrameShown;
    // Called when the first frame of a scene given to SetScene has reached the screen, its
    // textures uploaded with it.
    std::function<void()> onSceneShown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class PreviewCanvas;

    void FlyStep();
    void Redraw();
    void CameraMoved();
    // The gizmo, and what the view has to say when it has nothing to draw.
    void PaintOverlay(QPainter& painter, QSize size) const;

    QPointer<PreviewCanvas> canvas_;
    PreviewRenderer::Prepared pending_;
    bool uploadPending_ = false;
    bool sceneShownPending_ = false;  // the frame being shown is the first of its scene
    PreviewBounds bounds_;
    uint64_t trianglesLeftOut_ = 0;
    PreviewOptions options_;
    PreviewUploadReport uploadReport_;
    PreviewFrameReport frameReport_;
    QString failure_;
    OrbitCamera camera_;
    Vector exportDirection_;
    QPoint lastMouse_;
    Qt::MouseButtons dragging_;
    bool panning_ = false;
    QSet<int> keysHeld_;
    QTimer flyTimer_;
    QElapsedTimer flyClock_;
};

}  // namespace veldmark
