#pragma once

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/preview/camera.h"
#include "app/preview/preview_renderer.h"
#include "app/preview/preview_scene.h"
#include "scene/node.h"

namespace veldmark {

// The 3-D view of the preview. The left button orbits about the target, the right or middle
// button (or Shift with the left one) pans, the wheel zooms; W/A/S/D or the arrows fly, E and Q
// (or Page Up and Page Down) rise and sink, Shift flies faster, F or Home fits the whole scene.
// A gizmo in the corner shows the zone's axes and the export direction V as the camera sees
// them.
class PreviewView : public QOpenGLWidget {
public:
    explicit PreviewView(QWidget* parent = nullptr);
    ~PreviewView() override;

    // Draws `scene` from now on, seen whole from the export direction.
    void SetScene(PreviewScene scene);
    bool HasScene() const { return bounds_.valid; }
    void SetOptions(const PreviewOptions& options);
    const PreviewOptions& options() const { return options_; }
    // The direction that the gizmo's V arrow shows.
    void SetExportDirection(const Vector& direction);
    // Turns the camera to look from `direction` and fits the scene.
    void LookFrom(const Vector& direction);
    void FitAll();

    const OrbitCamera& camera() const { return camera_; }
    float Aspect() const;
    // What the last upload took; why the view cannot draw, empty when it can.
    const PreviewUploadReport& uploadReport() const { return uploadReport_; }
    const QString& failure() const { return failure_; }

    // Called after each change of the camera by the user.
    std::function<void()> onCameraMoved;

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FlyStep();
    void PaintOverlay();
    void CameraMoved();
    void FreeGpu();

    std::unique_ptr<PreviewRenderer> renderer_;
    PreviewScene pending_;
    bool uploadPending_ = false;
    PreviewBounds bounds_;
    PreviewOptions options_;
    PreviewUploadReport uploadReport_;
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
