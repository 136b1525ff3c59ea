/*
 * Holds one export direction V and keeps the text field, the view's gizmo and the owner in step
 * with it. A choice by the user (camera button, preset or field) goes through Choose(), which
 * stores and shows V and then calls onExportDirectionChanged. The owner sets V with
 * SetExportDirection(), which does the same without the callback, so the two sides cannot call
 * each other in a circle. Zones pass straight through to the view and leave V as it is.
 */
#include "app/preview/preview_window.h"

#include <QBoxLayout>
#include <QFrame>

#include "app/direction_text.h"
#include "scene/scene.h"

namespace veldmark {
namespace {

constexpr const char* kTitle = "Veldmark Preview";

Vector FromQt(const QVector3D& v) {
    return {v.x(), v.y(), v.z()};
}

}  // namespace

// Qt::Window makes this a window of its own even with an owner; the owner still deletes it.
PreviewWindow::PreviewWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), exportDirection_(Scene::kPresetDirection) {
    setWindowTitle(kTitle);
    view_ = new PreviewView(this);
    field_ = new QLineEdit(this);
    field_->setToolTip(
        "The export direction V: the SCR and OBJ files list the triangles back to front for an "
        "eye that looks at the zone from V, so that a program that draws faces in file order "
        "shows the zone as seen from there. Type three numbers and press Enter.");
    field_->setMinimumWidth(150);
    useView_ = new QPushButton("Use this view for export", this);
    useView_->setToolTip("V from the camera: the direction from the view's target to its eye");
    lookAlong_ = new QPushButton("Look from V", this);
    lookAlong_->setToolTip("Turns the camera so that it sees the zone as the export orders it");
    preset_ = new QPushButton("Preset", this);
    preset_->setToolTip("V = 1.21, -0.23, 1, the direction that Veldmark starts with");
    wireframe_ = new QCheckBox("Wireframe", this);
    invisible_ = new QCheckBox("Invisible surfaces", this);
    auto* fit = new QPushButton("Fit all", this);
    fieldProblem_ = new QLabel(this);
    fieldProblem_->setStyleSheet("color: #b00020");
    auto* help = new QLabel(
        "Drag: orbit  ·  right drag: pan  ·  wheel: zoom  ·  W A S D, arrows: fly  ·  E Q: up, "
        "down  ·  F: fit all",
        this);
    // Disabled only so that the text is drawn greyed; a label has no input to lose.
    help->setEnabled(false);

    auto* direction = new QHBoxLayout;
    direction->addWidget(new QLabel("Export direction V:", this));
    direction->addWidget(field_, 1);
    direction->addWidget(useView_);
    direction->addWidget(lookAlong_);
    direction->addWidget(preset_);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(wireframe_);
    toggles->addWidget(invisible_);
    toggles->addWidget(fit);
    toggles->addSpacing(12);
    toggles->addWidget(fieldProblem_, 1);
    toggles->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(view_, 1);
    layout->addLayout(direction);
    layout->addLayout(toggles);
    resize(900, 640);

    connect(useView_, &QPushButton::clicked, this,
            [this] { Choose(FromQt(view_->camera().EyeDirection())); });
    // Moves only the camera: V stays as it is, so this does not go through Choose().
    connect(lookAlong_, &QPushButton::clicked, this, [this] { view_->LookFrom(exportDirection_); });
    connect(preset_, &QPushButton::clicked, this, [this] { Choose(Scene::kPresetDirection); });
    // This signal comes with Enter and can also come when the field loses the focus, so leaving
    // the field may take its text too.
    connect(field_, &QLineEdit::editingFinished, this, [this] { TakeField(); });
    connect(fit, &QPushButton::clicked, this, [this] { view_->FitAll(); });
    // Both boxes share this slot and send both states together, since SetOptions() replaces the
    // whole set. The values go in by position: wireframe first, invisible surfaces second.
    auto toggled = [this] {
        view_->SetOptions({wireframe_->isChecked(), invisible_->isChecked()});
    };
    connect(wireframe_, &QCheckBox::toggled, this, toggled);
    connect(invisible_, &QCheckBox::toggled, this, toggled);
    // Comes last because it writes to the field, the message label and the view, which must exist
    // by then.
    SetExportDirection(exportDirection_);
}

void PreviewWindow::ShowZone(const QString& name, PreviewScene scene) {
    // "zone.wld" gives "zone.wld - Veldmark Preview"; an empty name leaves the bare title.
    setWindowTitle(name.isEmpty() ? QString(kTitle) : name + " - " + kTitle);
    view_->SetScene(std::move(scene));
}

void PreviewWindow::SetExportDirection(const Vector& direction) {
    exportDirection_ = direction;
    field_->setText(QString::fromStdString(DirectionText(direction)));
    // A V that has been set replaces the text in the field, so a complaint about the earlier text
    // no longer applies.
    fieldProblem_->clear();
    view_->SetExportDirection(direction);
}

void PreviewWindow::Choose(const Vector& direction) {
    SetExportDirection(direction);
    // Calling an empty std::function throws, and the owner need not have set one.
    if (onExportDirectionChanged) {
        onExportDirectionChanged(direction);
    }
}

void PreviewWindow::TakeField() {
    const std::optional<Vector> typed = ParseDirection(field_->text().toStdString());
    // V and the typed text both stay, so the user can correct the text; the owner is not told.
    if (!typed) {
        fieldProblem_->setText("V needs three numbers, not all zero, such as 1.21, -0.23, 1.");
        return;
    }
    Choose(*typed);
}

}  // namespace veldmark
