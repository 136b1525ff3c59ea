#include "app/preview/preview_window.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>

#include "app/direction_text.h"
#include "scene/scene.h"

namespace veldmark {
namespace {

constexpr const char* kTitle = "Veldmark Preview";

Vector FromQt(const QVector3D& v) {
    return {v.x(), v.y(), v.z()};
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), exportDirection_(Scene::kPresetDirection) {
    setWindowTitle(kTitle);
    view_ = new PreviewView(this);
    field_ = new QLineEdit(this);
    field_->setToolTip(
        "The export direction V: the SCR and OBJ files list the triangles back to front for an "
        "eye that looks at the zone from V, so that a program that draws faces in file order "
        "shows the zone as seen from there. Type three numbers and press Enter.");
    field_->setMinimumWidth(120);
    useView_ = new QPushButton("Use this view", this);
    useView_->setToolTip("V from the camera: the direction from the view's target to its eye");
    lookAlong_ = new QPushButton("Look from V", this);
    lookAlong_->setToolTip("Turns the camera so that it sees the zone as the export orders it");
    preset_ = new QPushButton("Preset", this);
    preset_->setToolTip("V = 1.21, -0.23, 1, the direction that Veldmark starts with");
    wireframe_ = new QCheckBox("Wireframe", this);
    invisible_ = new QCheckBox("Invisible surfaces", this);
    lighting_ = new QCheckBox("Lighting", this);
    lighting_->setChecked(true);
    auto* fit = new QPushButton("Fit all", this);
    fit->setToolTip(
        "Drag: orbit, right drag: pan, wheel: zoom, W A S D and arrows: fly, E Q: up "
        "and down, F: fit all (F1 lists the keys)");
    for (QPushButton* button : {useView_, lookAlong_, preset_, fit}) {
        button->setAutoDefault(false);
    }
    fieldProblem_ = new QLabel(this);
    fieldProblem_->setStyleSheet("color: #b00020");
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setForegroundRole(QPalette::PlaceholderText);

    auto* direction = new QHBoxLayout;
    auto* label = new QLabel("V:", this);
    label->setToolTip("The export direction V");
    direction->addWidget(label);
    direction->addWidget(field_, 1);
    direction->addWidget(useView_);
    direction->addWidget(lookAlong_);
    direction->addWidget(preset_);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(wireframe_);
    toggles->addWidget(invisible_);
    toggles->addWidget(lighting_);
    toggles->addWidget(fit);
    toggles->addSpacing(12);
    toggles->addWidget(fieldProblem_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    layout->addLayout(direction);
    layout->addLayout(toggles);
    resize(800, 560);

    connect(useView_, &QPushButton::clicked, this,
            [this] { Choose(FromQt(view_->camera().EyeDirection())); });
    connect(lookAlong_, &QPushButton::clicked, this, [this] { view_->LookFrom(exportDirection_); });
    connect(preset_, &QPushButton::clicked, this, [this] { Choose(Scene::kPresetDirection); });
    connect(field_, &QLineEdit::editingFinished, this, [this] { TakeField(); });
    connect(fit, &QPushButton::clicked, this, [this] { view_->FitAll(); });
    auto toggled = [this] {
        PreviewOptions options = view_->options();
        options.wireframe = wireframe_->isChecked();
        options.showInvisible = invisible_->isChecked();
        options.lighting = lighting_->isChecked();
        view_->SetOptions(options);
    };
    connect(wireframe_, &QCheckBox::toggled, this, toggled);
    connect(invisible_, &QCheckBox::toggled, this, toggled);
    connect(lighting_, &QCheckBox::toggled, this, toggled);
    view_->onFrameShown = [this] { FrameShown(); };
    SetExportDirection(exportDirection_);
}

void PreviewWindow::ShowZone(const QString& name, PreviewScene scene) {
    ShowZone(name, PreviewView::Prepare(std::move(scene)));
}

void PreviewWindow::ShowZone(const QString& name, PreviewView::PreparedScene scene,
                             bool keepCamera) {
    setWindowTitle(name.isEmpty() ? QString(kTitle) : name + " - " + kTitle);
    meshes_ = scene.meshes;
    view_->SetScene(std::move(scene), keepCamera);
    status_->clear();
}

void PreviewWindow::FrameShown() {
    // The rate of frames that follow each other, as while the camera moves; a frame after a
    // pause keeps the last rate.
    if (sinceFrame_.isValid()) {
        const qint64 ns = sinceFrame_.nsecsElapsed();
        if (ns > 0 && ns < 1'000'000'000) {
            const double rate = 1e9 / static_cast<double>(ns);
            framesPerSecond_ = framesPerSecond_ == 0.0 ? rate : 0.8 * framesPerSecond_ + 0.2 * rate;
        }
    }
    sinceFrame_.start();
    if (!view_->HasScene()) {
        status_->clear();
        return;
    }
    const PreviewFrameReport& frame = view_->frameReport();
    QString line = QString("%1 meshes, %2 triangles, %3 objects, %4 impostors")
                       .arg(meshes_)
                       .arg(frame.triangles)
                       .arg(frame.whole)
                       .arg(frame.impostors);
    if (framesPerSecond_ > 0.0) {
        line += QString(", %1 frames a second").arg(framesPerSecond_, 0, 'f', 1);
    }
    status_->setText(line);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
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
