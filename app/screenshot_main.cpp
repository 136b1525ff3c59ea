// veldmark-screenshot: pictures of the window for the documentation.
//
//   veldmark-screenshot OUT_DIR [ZONE [PREVIEW_ZONE [OBJECT_MODELS]]]
//
// writes OUT_DIR/window.png (the window as it starts) and OUT_DIR/about.png (the about box),
// with a zone OUT_DIR/window-exported.png (the zone imported and exported to OBJ), and with a
// second zone OUT_DIR/preview.png (the preview of that zone with its objects, which needs
// OpenGL: run it on a display, such as Xvfb's). OBJECT_MODELS names the file of the models that
// the second zone's objects place, when it is not beside the zone (as --object-models does). The
// window runs as the program runs it, with settings of its own; a scripted user presses its buttons
// and answers its file dialogs. Without a window manager there is no frame, so the caption bar
// above each picture is drawn here, in the colours of the classic dialog frame, from the window's
// title and icon. With VELDMARK_CHARACTERS naming a file of characters, OUT_DIR/character.png
// shows one of them halfway through its walk.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "app/preview/surface_format.h"
#include "app/qt_desktop.h"
#include "app/resource.h"
#include "app/toolkit/qt_user_script.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"

namespace {

using namespace veldmark;
using namespace veldmark::toolkit;

// The window's picture, with a frame of each preview in it (whose drawing is a window of its
// own, which QWidget::grab cannot see).
QPixmap Client(QWidget* window) {
    QPixmap client = window->grab();
    QPainter painter(&client);
    // PreviewView has no meta-object of its own for findChildren to tell it by.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        auto* view = dynamic_cast<PreviewView*>(child);
        if (view != nullptr && view->isVisible() && view->window() == window) {
            const QImage frame = view->GrabFrame();
            if (!frame.isNull()) {
                painter.drawImage(QRect(view->mapTo(window, QPoint()), view->size()), frame);
            }
        }
    }
    return client;
}

QImage Framed(QWidget* window) {
    const QPixmap client = Client(window);
    constexpr int kBorder = 3;
    constexpr int kCaption = 18;
    QImage image(client.width() + 2 * kBorder, client.height() + kCaption + 2 * kBorder + 1,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0xD4, 0xD0, 0xC8));
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));

    const QRect bar(kBorder, kBorder, client.width(), kCaption);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, QColor(0x0A, 0x24, 0x6A));
    gradient.setColorAt(1, QColor(0xA6, 0xCA, 0xF0));
    painter.fillRect(bar, gradient);
    int textLeft = bar.left() + 4;
    const QPixmap icon = window->windowIcon().pixmap(16, 16);
    if (!icon.isNull()) {
        painter.drawPixmap(bar.left() + 2, bar.top() + 1, icon);
        textLeft += 18;
    }
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(textLeft, bar.top(), bar.width() - textLeft, bar.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    painter.drawPixmap(kBorder, kBorder + kCaption + 1, client);
    return image;
}

bool Save(QWidget* window, const QString& path) {
    if (!Framed(window).save(path)) {
        std::fprintf(stderr, "veldmark-screenshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fputs("usage: veldmark-screenshot OUT_DIR [ZONE [PREVIEW_ZONE [OBJECT_MODELS]]]\n",
                   stderr);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    UsePreviewSurfaceFormat();
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::string zone = argc >= 3 ? argv[2] : "";
    const std::string previewZone = argc >= 4 ? argv[3] : "";
    const std::string objectModels = argc == 5 ? argv[4] : "";
    QTemporaryDir exports;

    QtWindowSystem windowSystem;
    QtDesktop desktop(windowSystem, exports.filePath("settings.ini"));
    CVeldmarkApp app;
    app.desktop = &desktop;
    CVeldmarkDlg* window = nullptr;
    QWidget* widget = nullptr;
    bool saved = true;
    auto press = [&window](int id) {
        return [&window, id] { return QtUserScript::Press(*window, id)(); };
    };

    QtUserScript script;
    script.Then("the window shows", [&] {
        window = dynamic_cast<CVeldmarkDlg*>(AfxGetMainWnd());
        widget = window ? windowSystem.Widget(*window) : nullptr;
        return widget != nullptr && widget->isVisible();
    });
    script.Then("window.png", [&] {
        saved = Save(widget, out.filePath("window.png")) && saved;
        return true;
    });
    script.Then("open the about box", [&] {
        QMetaObject::invokeMethod(
            widget, [&] { CWnd::Deliver([&] { window->OnSysCommand(IDM_ABOUTBOX); }); },
            Qt::QueuedConnection);
        return true;
    });
    script.Then("about.png", [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (about == nullptr || about == widget || !about->isVisible()) {
            return false;
        }
        saved = Save(about, out.filePath("about.png")) && saved;
        auto* ok = about->findChild<QPushButton*>();
        QMetaObject::invokeMethod(
            ok, [ok] { ok->click(); }, Qt::QueuedConnection);
        return true;
    });
    if (!zone.empty()) {
        script.Then("press Import", press(IDC_IMPORT));
        script.Then("choose the zone", QtUserScript::AnswerFileDialog(zone));
        script.Then("the zone is loaded", [&] {
            std::string text;
            if (QtUserScript::AcceptMessageBox(&text)()) {
                std::fprintf(stderr, "veldmark-screenshot: %s\n", text.c_str());
            }
            return QApplication::activeModalWidget() == widget && window->scene.treeBuilt;
        });
        script.Then("press Export to OBJ", press(IDC_EXPORT_OBJ));
        script.Then("name the OBJ file",
                    QtUserScript::AnswerFileDialog(exports.filePath("zone").toStdString()));
        script.Then("the zone is exported", [&] {
            const CWnd* status = window->GetDlgItem(IDC_STATUS);
            return QApplication::activeModalWidget() == widget &&
                   status->GetWindowText().starts_with("Verteces Saved = ");
        });
        script.Then("window-exported.png", [&] {
            saved = Save(widget, out.filePath("window-exported.png")) && saved;
            return true;
        });
    }
    // Counted while the script runs, after this block: it lives as long as the script.
    int frames = 0;
    if (!previewZone.empty()) {
        script.Then("open the preview's zone", [&] {
            window->companions.models = objectModels;
            QMetaObject::invokeMethod(
                widget, [&] { window->OpenZone(previewZone); }, Qt::QueuedConnection);
            return true;
        });
        script.Then("the preview shows it", [&] {
            PreviewWindow* preview = desktop.preview();
            if (preview == nullptr || !preview->isVisible() || window->openFile() != previewZone ||
                ++frames < 20) {
                return false;
            }
            // The main window holds the preview: the picture is of the whole window.
            widget->resize(1180, 720);
            preview->view().update();
            return true;
        });
        script.Then("preview.png", [&] {
            PreviewWindow* preview = desktop.preview();
            if (!preview->view().failure().isEmpty()) {
                std::fprintf(stderr, "veldmark-screenshot: no preview.png: %s\n",
                             qPrintable(preview->view().failure()));
                saved = false;
                return true;
            }
            saved = Save(widget, out.filePath("preview.png")) && saved;
            return true;
        });
    }
    // VELDMARK_CHARACTERS names a file of characters: OUT_DIR/character.png shows the first of
    // its models that walks, halfway through its walk.
    const std::string characters = qEnvironmentVariable("VELDMARK_CHARACTERS").toStdString();
    int characterFrames = 0;
    if (!characters.empty()) {
        script.Then("open the characters", [&] {
            window->companions.models.clear();
            QMetaObject::invokeMethod(
                widget, [&] { window->OpenZone(characters); }, Qt::QueuedConnection);
            return true;
        });
        script.Then("a character mid-walk", [&] {
            if (window->openFile() != characters || QApplication::activeModalWidget() != widget) {
                return false;
            }
            const auto& models = window->characters().models;
            // The orc if it walks, else the first that does.
            std::vector<size_t> order;
            for (size_t m = 0; m < models.size(); ++m) {
                if (models[m].code == "ORC") {
                    order.insert(order.begin(), m);
                } else {
                    order.push_back(m);
                }
            }
            for (const size_t m : order) {
                for (size_t a = 0; a < models[m].animations.size(); ++a) {
                    if (models[m].animations[a].description == "walk") {
                        desktop.modelChoice()->setCurrentIndex(static_cast<int>(m));
                        desktop.animationChoice()->setCurrentIndex(static_cast<int>(a) + 1);
                        desktop.timeSlider()->setValue(500);
                        return true;
                    }
                }
            }
            return true;
        });
        script.Then("character.png", [&] {
            if (++characterFrames < 20) {
                return false;
            }
            saved = Save(widget, out.filePath("character.png")) && saved;
            return true;
        });
    }
    script.Then("press Quit", press(IDOK));
    script.Start();

    const int exitCode = RunApplication(app);
    if (!script.failure().empty()) {
        std::fprintf(stderr, "veldmark-screenshot: %s\n", script.failure().c_str());
        return 1;
    }
    return saved ? exitCode : 1;
}
