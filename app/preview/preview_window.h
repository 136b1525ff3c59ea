#pragma once

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "app/preview/preview_view.h"
#include "scene/node.h"

namespace veldmark {

// The preview's window: the 3-D view above a bar that shows the export direction V (the
// direction from the zone towards the eye of the view that the SCR and OBJ files are ordered
// for) as a field to edit, a button that takes V from the camera, one that turns the camera to
// V, one for the preset, and the view's toggles.
class PreviewWindow : public QWidget {
public:
    explicit PreviewWindow(QWidget* owner = nullptr);

    PreviewView& view() { return *view_; }
    // Shows the zone of the file named `name`, seen whole along V.
    void ShowZone(const QString& name, PreviewScene scene);
    // With `keepCamera`, the camera stays: a new frame of what is shown.
    void ShowZone(const QString& name, PreviewView::PreparedScene scene, bool keepCamera = false);
    // V as the export uses it now; the field and the gizmo follow.
    void SetExportDirection(const Vector& direction);
    const Vector& exportDirection() const { return exportDirection_; }

    // Called when the user sets V: from the camera, the preset, or the field.
    std::function<void(const Vector&)> onExportDirectionChanged;

    QLineEdit* directionField() const { return field_; }
    QPushButton* useViewButton() const { return useView_; }
    QPushButton* presetButton() const { return preset_; }
    QPushButton* lookAlongButton() const { return lookAlong_; }
    QCheckBox* wireframeBox() const { return wireframe_; }
    QCheckBox* invisibleBox() const { return invisible_; }
    QCheckBox* lightingBox() const { return lighting_; }
    // The line under the view: what the last frame drew, and the frame rate.
    QLabel* statusLine() const { return status_; }

protected:
    // Enter in the field or the view stays here: it takes the field, and never presses the
    // default button of a dialog that holds the preview.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(const Vector& direction);
    void TakeField();
    void FrameShown();

    PreviewView* view_;
    QLineEdit* field_;
    QPushButton* useView_;
    QPushButton* preset_;
    QPushButton* lookAlong_;
    QCheckBox* wireframe_;
    QCheckBox* invisible_;
    QCheckBox* lighting_;
    QLabel* fieldProblem_;
    QLabel* status_;
    size_t meshes_ = 0;
    QElapsedTimer sinceFrame_;
    double framesPerSecond_ = 0.0;
    Vector exportDirection_;
};

}  // namespace veldmark
