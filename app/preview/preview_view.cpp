#include "app/preview/preview_view.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QOpenGLWindow>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace veldmark {
namespace {

constexpr int kGizmoRadius = 38;

QVector3D ToQt(const Vector& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The motion, in the camera's frame, of a key held while flying.
QVector3D FlyDirection(int key) {
    // D is +x, E is +y and W is +z. Any other key gives the null vector, by which keyPressEvent
    // tells that a key is not for flying.
    switch (key) {
        case Qt::Key_W:
        case Qt::Key_Up:
            return {0.0f, 0.0f, 1.0f};
        case Qt::Key_S:
        case Qt::Key_Down:
            return {0.0f, 0.0f, -1.0f};
        case Qt::Key_A:
        case Qt::Key_Left:
            return {-1.0f, 0.0f, 0.0f};
        case Qt::Key_D:
        case Qt::Key_Right:
            return {1.0f, 0.0f, 0.0f};
        case Qt::Key_E:
        case Qt::Key_PageUp:
            return {0.0f, 1.0f, 0.0f};
        case Qt::Key_Q:
        case Qt::Key_PageDown:
            return {0.0f, -1.0f, 0.0f};
        default:
            return {};
    }
}

}  // namespace

// The OpenGL surface of a view: a window of its own inside the view, so that a frame goes
// straight to the screen (a QOpenGLWidget draws into a texture that its window then draws
// again, which a software renderer pays for on every pixel). It draws what the view holds, as
// its camera sees it, and hands every input event on to the view.
class PreviewCanvas final : public QOpenGLWindow {
public:
    explicit PreviewCanvas(PreviewView& view) : QOpenGLWindow(NoPartialUpdate), view_(view) {
        // The impostors' pictures, a slice whenever the window has nothing else to do; the
        // frames meanwhile draw the placements whole.
        slices_.setInterval(0);
        connect(&slices_, &QTimer::timeout, this, [this] { TakeImpostorSlice(); });
        connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
            if (view_.onFrameShown) {
                view_.onFrameShown();
            }
            if (view_.sceneShownPending_) {
                view_.sceneShownPending_ = false;
                if (view_.onSceneShown) {
                    view_.onSceneShown();
                }
            }
        });
    }
    ~PreviewCanvas() override {
        if (renderer_ && isValid()) {
            makeCurrent();
            renderer_.reset();
            doneCurrent();
        }
    }

    bool ImpostorsPending() const { return renderer_ && renderer_->ImpostorsPending(); }

    // Uploads the view's new scene from the event loop, on its own rather than in the time of
    // a frame, and asks for the frame only then: the window answers between the two (what is
    // due meanwhile, its timers, comes before the frame).
    void UploadSoon() {
        if (uploadScheduled_) {
            return;
        }
        uploadScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            uploadScheduled_ = false;
            // Unless a frame has uploaded it already, or there is no context yet.
            if (view_.uploadPending_ && isValid() && renderer_) {
                makeCurrent();
                Upload(PreviewRenderer::Pictures::kInSlices);
                doneCurrent();
            }
            update();
        });
    }
    // Frames asked for meanwhile come after it.
    bool UploadScheduled() const { return uploadScheduled_; }

    // A frame drawn into an image of the canvas's size, away from the screen.
    QImage Render() {
        if (!isValid() || !renderer_) {
            return {};
        }
        makeCurrent();
        // A picture of the view is that of the view as it will stay.
        while (renderer_->TakeImpostorSlice()) {
        }
        slices_.stop();
        const QSize pixels = PixelSize();
        QOpenGLFramebufferObject target(pixels, QOpenGLFramebufferObject::CombinedDepthStencil);
        target.bind();
        QOpenGLPaintDevice device(pixels);
        device.setDevicePixelRatio(devicePixelRatio());
        Paint(device, PreviewRenderer::Pictures::kAtOnce);
        target.release();
        QImage image = target.toImage();
        doneCurrent();
        return image;
    }

protected:
    void initializeGL() override {
        renderer_ = std::make_unique<PreviewRenderer>();
        QString error;
        if (!renderer_->Initialize(&error)) {
            view_.failure_ = "The preview cannot draw with this OpenGL: " + error.trimmed();
            renderer_.reset();
            return;
        }
        view_.failure_.clear();
        view_.uploadPending_ = true;
    }
    void paintGL() override {
        Paint(*this, PreviewRenderer::Pictures::kInSlices);
        // The first frame of a scene on the screen.
        view_.sceneShownPending_ = view_.sceneShownPending_ || sceneUploaded_;
        sceneUploaded_ = false;
        // The rest of the pictures once a frame of the scene is there, not before it.
        if (renderer_ && renderer_->ImpostorsPending() && !slices_.isActive()) {
            slices_.start();
        }
    }
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::FocusOut:
                if (event->type() == QEvent::MouseButtonPress) {
                    view_.setFocus(Qt::MouseFocusReason);
                }
                QCoreApplication::sendEvent(&view_, event);
                return true;
            default:
                return QOpenGLWindow::event(event);
        }
    }

private:
    QSize PixelSize() const {
        const qreal ratio = devicePixelRatio();
        return {static_cast<int>(width() * ratio), static_cast<int>(height() * ratio)};
    }
    void Paint(QPaintDevice& device, PreviewRenderer::Pictures pictures) {
        if (renderer_) {
            if (view_.uploadPending_) {
                Upload(pictures);
            }
            view_.frameReport_ =
                renderer_->Render(view_.camera_.ViewProjection(view_.Aspect()),
                                  view_.camera_.EyeDirection(), view_.options_, PixelSize());
            renderer_->Release();
            // The gizmo is drawn last, over everything: none of the frame's depth test is left
            // for the painter to meet.
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glDisable(GL_DEPTH_TEST);
            gl->glDisable(GL_SCISSOR_TEST);
            gl->glDisable(GL_STENCIL_TEST);
            gl->glDepthMask(GL_FALSE);
        }
        QPainter painter(&device);
        view_.PaintOverlay(painter, size());
    }

    void Upload(PreviewRenderer::Pictures pictures) {
        view_.uploadReport_ = renderer_->Upload(std::move(view_.pending_), pictures);
        view_.pending_ = PreviewRenderer::Prepared();
        view_.uploadPending_ = false;
        sceneUploaded_ = true;
    }
    void TakeImpostorSlice() {
        if (!isValid() || !renderer_) {
            slices_.stop();
            return;
        }
        makeCurrent();
        const bool more = renderer_->TakeImpostorSlice();
        doneCurrent();
        if (!more) {
            slices_.stop();
            update();  // with the pictures
        }
    }

    PreviewView& view_;
    std::unique_ptr<PreviewRenderer> renderer_;
    QTimer slices_;
    bool sceneUploaded_ = false;  // and not drawn on the screen yet
    bool uploadScheduled_ = false;
};

bool PreviewView::OpenGlAvailable(QString* why) {
    // A static local: the probe runs on the first call, and later calls reuse its answer for the
    // life of the process. It tests that a context can be made and become current; whether the
    // shaders run on it shows later, in initializeGL.
    static const QString failure = [] {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface)) {
            return "The preview needs OpenGL 3.3 or OpenGL ES 3.0, and the platform \"" +
                   QGuiApplication::platformName() + "\" gives no OpenGL context.";
        }
        context.doneCurrent();
        return QString();
    }();
    if (why != nullptr) {
        *why = failure;
    }
    return failure.isEmpty();
}

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 180);
    // In milliseconds, about 60 steps a second.
    flyTimer_.setInterval(16);
    connect(&flyTimer_, &QTimer::timeout, this, [this] { FlyStep(); });
    if (OpenGlAvailable(&failure_)) {
        canvas_ = new PreviewCanvas(*this);
        // The container takes over the window and is itself a child of the view, so the destructor
        // has nothing to delete.
        QWidget* container = QWidget::createWindowContainer(canvas_, this);
        // Keeps the keyboard focus on the view, where the key handlers are.
        container->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(container);
    }
}

PreviewView::~PreviewView() = default;

void PreviewView::Redraw() {
    if (canvas_ != nullptr) {
        if (!canvas_->UploadScheduled()) {
            canvas_->update();
        }
    } else {
        update();
    }
}

QWindow* PreviewView::canvasWindow() const {
    return canvas_.data();
}

QImage PreviewView::GrabFrame() {
    // Draws at once instead of waiting for the next paint, and takes in a pending scene on the
    // way.
    return canvas_ != nullptr ? canvas_->Render() : QImage();
}

bool PreviewView::ImpostorsPending() const {
    return canvas_ != nullptr && canvas_->ImpostorsPending();
}

void PreviewView::RequestFrame() {
    Redraw();
}

PreviewView::PreparedScene PreviewView::Prepare(PreviewScene scene) {
    PreparedScene prepared;
    prepared.bounds = scene.FitBounds();
    prepared.trianglesLeftOut = scene.trianglesLeftOut;
    prepared.meshes = scene.meshes.size();
    prepared.upload = PreviewRenderer::Prepare(std::move(scene));
    return prepared;
}

void PreviewView::SetScene(PreviewScene scene) {
    SetScene(Prepare(std::move(scene)));
}

void PreviewView::SetScene(PreparedScene scene, bool keepCamera) {
    bounds_ = scene.bounds;
    trianglesLeftOut_ = scene.trianglesLeftOut;
    pending_ = std::move(scene.upload);
    uploadPending_ = true;
    if (canvas_ != nullptr) {
        canvas_->UploadSoon();
    }
    if (keepCamera) {
        Redraw();
    } else {
        LookFrom(exportDirection_);
    }
}

void PreviewView::SetOptions(const PreviewOptions& options) {
    options_ = options;
    Redraw();
}

void PreviewView::SetExportDirection(const Vector& direction) {
    // Turns the V arrow and leaves the camera alone; the direction becomes the point of view with
    // the next SetScene.
    exportDirection_ = direction;
    Redraw();
}

void PreviewView::LookFrom(const Vector& direction) {
    camera_.LookFrom(ToQt(direction));
    FitAll();
}

void PreviewView::FitAll() {
    camera_.Fit(bounds_, Aspect());
    Redraw();
}

float PreviewView::Aspect() const {
    // A view not laid out yet may have no height; the lower bound of 1 prevents a division by
    // zero.
    return static_cast<float>(std::max(width(), 1)) / static_cast<float>(std::max(height(), 1));
}

void PreviewView::paintEvent(QPaintEvent*) {
    if (canvas_ == nullptr) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(options_.background[0], options_.background[1],
                                                  options_.background[2]));
        PaintOverlay(painter, size());
    }
}

// The axes and V as the camera sees them, nearest last, in the lower left corner; and what the
// view has to say when it has nothing to draw.
void PreviewView::PaintOverlay(QPainter& painter, QSize size) const {
    painter.setRenderHint(QPainter::Antialiasing);
    if (!failure_.isEmpty() || !bounds_.valid) {
        painter.setPen(QColor(220, 224, 230));
        painter.drawText(
            QRect(QPoint(), size).adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
            failure_.isEmpty() ? QStringLiteral("Open a zone to see it here.") : failure_);
        if (!failure_.isEmpty()) {
            return;
        }
    }
    if (trianglesLeftOut_ != 0) {
        painter.setPen(QColor(250, 210, 60));
        painter.drawText(
            QRect(QPoint(), size).adjusted(10, 8, -10, -8), Qt::AlignTop | Qt::AlignLeft,
            QString("The preview leaves out the last %1 triangles.").arg(trianglesLeftOut_));
    }
    if (!options_.axes) {
        return;
    }
    const QMatrix4x4 view = camera_.View();
    const QPointF centre(kGizmoRadius + 14, size.height() - kGizmoRadius - 14);
    struct Arm {
        QVector3D direction;
        QColor colour;
        QString label;
    };
    QVector3D v = ToQt(exportDirection_);
    v = v.length() > 0.0f ? v.normalized() : v;
    std::array<Arm, 4> arms{{{{1, 0, 0}, QColor(230, 80, 70), "x"},
                             {{0, 1, 0}, QColor(110, 200, 90), "y"},
                             {{0, 0, 1}, QColor(90, 140, 240), "z"},
                             {v, QColor(250, 210, 60), "V"}}};
    std::array<QVector3D, 4> seen;
    for (size_t i = 0; i < arms.size(); ++i) {
        seen[i] = view.mapVector(arms[i].direction);
    }
    std::array<size_t, 4> order{0, 1, 2, 3};
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return seen[a].z() < seen[b].z(); });
    painter.setPen(Qt::NoPen);
    // A disc dark enough to read over any surface, ringed so that it shows over a dark one.
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    painter.setBrush(QColor(12, 14, 18, 170));
    painter.drawEllipse(centre, kGizmoRadius + 10, kGizmoRadius + 10);
    painter.setPen(Qt::NoPen);
    for (const size_t i : order) {
        const QPointF tip = centre + QPointF(seen[i].x(), -seen[i].y()) * kGizmoRadius;
        const bool isV = i == 3;
        painter.setPen(QPen(arms[i].colour, isV ? 3.0 : 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre, tip);
        if (isV) {
            // The head of the arrow; a ring when V points at the eye, or away from it.
            const QPointF along = tip - centre;
            const double length = std::hypot(along.x(), along.y());
            if (length > 6.0) {
                const QPointF unit = along / length;
                const QPointF side(-unit.y(), unit.x());
                QPainterPath head;
                head.moveTo(tip);
                head.lineTo(tip - unit * 9.0 + side * 5.0);
                head.lineTo(tip - unit * 9.0 - side * 5.0);
                head.closeSubpath();
                painter.fillPath(head, arms[i].colour);
            } else {
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(tip, 6.0, 6.0);
            }
        }
        painter.setPen(arms[i].colour);
        painter.drawText(QRectF(tip.x() - 8, tip.y() - 18, 16, 14), Qt::AlignCenter, arms[i].label);
    }
}

// The step after every movement by input. SetScene, LookFrom and FitAll redraw without it, so the
// callback does not fire for them.
void PreviewView::CameraMoved() {
    Redraw();
    if (onCameraMoved) {
        onCameraMoved();
    }
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    dragging_ = event->buttons();
    // Decided at the press: letting go of Shift in the middle of a drag does not turn a pan into
    // an orbit. Pressing a further button decides anew.
    panning_ = (event->buttons() & (Qt::RightButton | Qt::MiddleButton)) != 0 ||
               (event->modifiers() & Qt::ShiftModifier) != 0;
    event->accept();
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == Qt::NoButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - lastMouse_;
    // Each move is measured from the one before, not from the press.
    lastMouse_ = at;
    if (panning_) {
        camera_.Pan(static_cast<float>(delta.x()), static_cast<float>(delta.y()), height());
    } else {
        camera_.Orbit(static_cast<float>(delta.x()), static_cast<float>(delta.y()));
    }
    CameraMoved();
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = event->buttons();
    // With two buttons down, releasing one keeps the drag going in the same mode.
    if (dragging_ == Qt::NoButton) {
        panning_ = false;
    }
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of an ordinary wheel; finer devices send less, and -60 becomes
    // half a step back.
    camera_.Zoom(static_cast<float>(event->angleDelta().y()) / 120.0f);
    CameraMoved();
    event->accept();
}

void PreviewView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_F || key == Qt::Key_Home) {
        FitAll();
        // FitAll does not call onCameraMoved by itself, so it is done here.
        CameraMoved();
        return;
    }
    if (FlyDirection(key).isNull()) {
        // The base class ignores the event, so that it can go on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    // Repeats are not inserted, so a key still held after focusOutEvent has cleared the set does
    // not start moving the camera again.
    if (!event->isAutoRepeat()) {
        keysHeld_.insert(key);
    }
    if (!flyTimer_.isActive()) {
        // The clock has to run before FlyStep restarts it. The first step is taken right away, not
        // a tick later.
        flyClock_.start();
        flyTimer_.start();
        FlyStep();
    }
}

void PreviewView::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat can send releases while the key is still down; taking them for real would make
    // the flight stutter.
    if (!event->isAutoRepeat()) {
        keysHeld_.remove(event->key());
    }
    QWidget::keyReleaseEvent(event);
}

void PreviewView::focusOutEvent(QFocusEvent* event) {
    // The release of a key may go to whatever has the focus next; without this the camera would
    // fly on by itself.
    keysHeld_.clear();
    QWidget::focusOutEvent(event);
}

// Moves by what the keys held ask for since the last step: half the scene's radius a second,
// four times as fast with Shift.
void PreviewView::FlyStep() {
    // The timer is stopped here, on the first step that finds no key held, and not when a key is
    // released.
    if (keysHeld_.isEmpty()) {
        flyTimer_.stop();
        return;
    }
    // The first step of a press moves as far as one tick would, so that a tap moves too.
    const float seconds =
        std::clamp(static_cast<float>(flyClock_.restart()) / 1000.0f, 0.016f, 0.1f);
    QVector3D along;
    for (const int key : keysHeld_) {
        // Opposite keys cancel out. Directions are added without normalising, so W with D moves
        // about 1.41 times as far as W alone.
        along += FlyDirection(key);
    }
    const bool fast = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    // With a radius of 100, a step of 0.016 s moves 0.8, or 3.2 with Shift. The upper limit on the
    // time keeps a slow frame from causing a leap: after half a second's stall the step is 5, not
    // 25.
    camera_.Fly(along * camera_.sceneRadius() * 0.5f * (fast ? 4.0f : 1.0f) * seconds);
    CameraMoved();
}

}  // namespace veldmark
