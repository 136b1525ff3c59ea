// The program's window on a real X screen with a window manager (tools/desktop_run.sh starts
// both): a scripted user drives it with the mouse, the keys and drops, as a person would.
#include <QApplication>
#include <QColorDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "app/qt_desktop.h"
#include "app/resource.h"
#include "app/toolkit/qt_user_script.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"
#include "tests/app/village_fixture.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

using namespace toolkit;

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "needs an X screen with a window manager (tools/desktop_run.sh)";
        }
        app.desktop = &desktop;
    }

    void WaitForTheWindow() {
        script.Then("the window shows", [this] {
            window = dynamic_cast<CVeldmarkDlg*>(AfxGetMainWnd());
            widget = window ? windowSystem.Widget(*window) : nullptr;
            return widget != nullptr && widget->isVisible() &&
                   QApplication::activeModalWidget() == widget &&
                   QTest::qWaitForWindowExposed(widget, 10);
        });
    }
    // Waits until the window is the active modal one again with `file` open.
    void WaitForOpen(const std::filesystem::path& file) {
        script.Then("open " + file.filename().string(), [this, file] {
            return QApplication::activeModalWidget() == widget && window->openFile() == file;
        });
    }
    void Idle(const std::string& what) {
        script.Then(what, [this] { return QApplication::activeModalWidget() == widget; });
    }
    // Presses keys on the window, from the event loop: what they start may run modal loops.
    void Keys(const std::string& what, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        script.Then("press " + what, [this, key, modifiers] {
            // Once the window is the active one again, as after a dialog has closed.
            if (QApplication::activeWindow() != widget) {
                widget->activateWindow();
                return false;
            }
            QWidget* target = QApplication::focusWidget() != nullptr &&
                                      QApplication::focusWidget()->window() == widget
                                  ? QApplication::focusWidget()
                                  : widget;
            QMetaObject::invokeMethod(
                target, [target, key, modifiers] { QTest::keyClick(target, key, modifiers); },
                Qt::QueuedConnection);
            return true;
        });
    }
    // Opens a menu of the menu bar with the mouse and clicks one of its items.
    void Menu(const QString& title, const char* action) {
        const std::string what = title.toStdString() + " > " + action;
        script.Then("open the menu " + what, [this, title] {
            QMenuBar* bar = desktop.menuBar();
            for (QAction* menu : bar->actions()) {
                if (menu->text().remove('&') == title) {
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu).center());
                    return true;
                }
            }
            ADD_FAILURE() << "no menu " << title.toStdString();
            return true;
        });
        script.Then("click " + what, [this, action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) {
                return false;
            }
            QAction* item = desktop.Action(action);
            EXPECT_TRUE(item != nullptr && item->isEnabled()) << action;
            const QRect at = menu->actionGeometry(item);
            QMetaObject::invokeMethod(
                menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, {}, at.center()); },
                Qt::QueuedConnection);
            return true;
        });
    }
    // Clicks a button of the message box that is open; its text goes to `text`.
    void AnswerMessageBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
        script.Then("answer the message box", [button, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return false;
            }
            if (text != nullptr) {
                *text = box->text().toStdString();
            }
            QAbstractButton* pressed = box->button(button);
            EXPECT_NE(pressed, nullptr);
            QMetaObject::invokeMethod(
                pressed, [pressed] { QTest::mouseClick(pressed, Qt::LeftButton); },
                Qt::QueuedConnection);
            return true;
        });
    }
    int Run() {
        script.Start();
        const int exitCode = RunApplication(app);
        EXPECT_EQ(script.failure(), "");
        EXPECT_TRUE(script.finished());
        return exitCode;
    }
    std::filesystem::path Sample(const std::string& name) {
        const std::filesystem::path path = dir / name;
        std::filesystem::copy_file(test::SourcePath("examples/sample.s3d"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    test::TempDir dir;
    QtWindowSystem windowSystem;
    CVeldmarkApp app;
    QtDesktop desktop{windowSystem, QString::fromStdString((dir / "settings.ini").string())};
    QtUserScript script{60000};
    CVeldmarkDlg* window = nullptr;
    QWidget* widget = nullptr;
};

// The window opens whole within the screen's available area, whatever its size (the tests run
// on 1024 x 600 and 1366 x 768 screens, and on 2048 x 1200 at QT_SCALE_FACTOR=2), with room for
// the view; and stays so with the characters' parts shown, for a character archive beside the
// zone.
TEST_F(DesktopTest, TheWindowOpensWithinTheScreen) {
    app.fileAtStart = Sample("zone.s3d");
    WaitForTheWindow();
    WaitForOpen(app.fileAtStart);
    auto look = [this](bool characters) {
        EXPECT_EQ(desktop.characterExportOptions()->isVisible(), characters);
        const QRect available = widget->screen()->availableGeometry();
        const QRect frame = widget->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << available.width() << "x" << available.height();
        EXPECT_GT(frame.height(), widget->height()) << "the window manager framed it";
        const PreviewView& view = desktop.preview()->view();
        EXPECT_TRUE(view.isVisible());
        EXPECT_GE(view.width(), 240);
        EXPECT_GE(view.height(), 180);
        // Every part of the window is within it.
        std::vector<QWidget*> parts = {desktop.preview()->lookAlongButton(),
                                       desktop.preview()->statusLine(), desktop.notesList()};
        if (characters) {
            parts.insert(parts.end(), {desktop.exportCharactersButton(), desktop.speedChoice(),
                                       desktop.animationSourcesField()});
        }
        for (QWidget* part : parts) {
            const QRect inWindow(part->mapTo(widget, QPoint()), part->size());
            EXPECT_TRUE(widget->rect().contains(inWindow)) << part->metaObject()->className();
        }
        EXPECT_TRUE(widget->minimumSizeHint().width() <= available.width() &&
                    widget->minimumSizeHint().height() <= available.height());
    };
    script.Then("look", [look] {
        look(false);
        return true;
    });
    script.Then("open it with characters beside it", [this] {
        test::WriteCharacterArchive(dir.path(), "zone");
        QMetaObject::invokeMethod(
            widget, [this] { window->OpenZone(app.fileAtStart); }, Qt::QueuedConnection);
        return true;
    });
    script.Then("the characters show", [this] {
        return QApplication::activeModalWidget() == widget && window->charactersBesideZone();
    });
    script.Then("look again", [look] {
        QTest::qWait(50);  // the layout's growth reaches the window
        look(true);
        return true;
    });
    Keys("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Run(), 0);
}

// The real zone with its objects: from the start of its load until its first frame is on the
// screen (the load, then the upload of its textures and the pictures of its impostors), a
// timer of the window's thread fires every 50 ms, and the progress dialog shows meanwhile.
TEST_F(DesktopTest, ALoadOfTheRealZoneKeepsTheWindowAnsweringUntilItsFirstFrame) {
    const std::filesystem::path zone = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    if (!std::filesystem::exists(zone)) {
        GTEST_SKIP() << "no " << zone;
    }
    const std::filesystem::path models =
        std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone-objects.wld";
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    bool shown = false;
    // The gaps between the start, each tick and the first frame: without a tick, the whole.
    auto tick = [&] {
        if (!shown) {
            longestGap = std::max(longestGap, sinceTick.restart());
        }
    };
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    desktop.onZoneShown = [&] {
        tick();
        shown = true;
        ticker.stop();
    };
    WaitForTheWindow();
    script.Then("open the real zone", [&] {
        // Its objects' models, as the window's Object Models names them.
        window->companions.models = models.string();
        sinceTick.start();
        ticker.start();
        QMetaObject::invokeMethod(
            widget, [&] { window->OpenZone(zone); }, Qt::QueuedConnection);
        return true;
    });
    script.Then("the progress dialog shows", [] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        return busy != nullptr && busy->isVisible();
    });
    WaitForOpen(zone);
    script.Then("its first frame", [&] { return shown; });
    script.Then("look", [&] {
        EXPECT_LE(longestGap, 200) << "a tick every 50 ms, give or take a busy machine";
        EXPECT_FALSE(window->model().placements.empty());
        return true;
    });
    Keys("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Run(), 0);
}

// Esc in the progress dialog stops the load: the window holds nothing, and says so.
TEST_F(DesktopTest, EscapeCancelsALoad) {
    const std::filesystem::path zone = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    if (!std::filesystem::exists(zone)) {
        GTEST_SKIP() << "no " << zone;
    }
    WaitForTheWindow();
    script.Then("open the real zone", [&] {
        window->companions.models =
            (std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone-objects.wld").string();
        QMetaObject::invokeMethod(
            widget, [&] { window->OpenZone(zone); }, Qt::QueuedConnection);
        return true;
    });
    script.Then("Esc in the progress dialog", [] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (busy == nullptr || !busy->isVisible()) {
            return false;
        }
        QTest::keyClick(busy, Qt::Key_Escape);
        return true;
    });
    Idle("the load has stopped");
    script.Then("look", [this] {
        EXPECT_EQ(window->openFile(), "");
        const auto* status =
            qobject_cast<QLabel*>(QtUserScript::ControlWidget(*window, IDC_STATUS));
        EXPECT_EQ(status->text().toStdString(), "Opening zone.s3d cancelled");
        EXPECT_FALSE(desktop.Action("exportGltf")->isEnabled());
        return true;
    });
    Keys("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Run(), 0);
}

// Every command of the menus, each by the mouse, and the keys of those that have one.
TEST_F(DesktopTest, EveryMenuItemAndShortcutDoesItsCommand) {
    const std::filesystem::path zone = Sample("zone.s3d");
    std::string keys;
    WaitForTheWindow();
    script.Then("nothing to export yet", [this] {
        for (const char* name :
             {"exportScr", "exportObj", "exportTexturedObj", "exportGltf", "exportDxf"}) {
            EXPECT_FALSE(desktop.Action(name)->isEnabled()) << name;
        }
        return true;
    });
    Keys("Ctrl+O", Qt::Key_O, Qt::ControlModifier);
    script.Then("choose the zone", QtUserScript::AnswerFileDialog(zone.string()));
    WaitForOpen(zone);
    const struct {
        const char* action;
        const char* file;
    } exports[] = {
        {"exportScr", "menu.scr"},  {"exportObj", "menu.obj"}, {"exportTexturedObj", "tex.obj"},
        {"exportGltf", "menu.glb"}, {"exportDxf", "menu.dxf"},
    };
    for (const auto& e : exports) {
        Menu("File", e.action);
        script.Then(std::string("name ") + e.file,
                    QtUserScript::AnswerFileDialog((dir / e.file).string()));
        Idle(std::string("wrote ") + e.file);
    }
    // The views: each turns the camera to look from its side.
    const struct {
        const char* action;
        QVector3D eye;
    } views[] = {
        {"top", {0, 0, 1}}, {"front", {0, -1, 0}}, {"side", {1, 0, 0}}, {"iso", {1, -1, 1}}};
    for (const auto& v : views) {
        Menu("View", v.action);
        script.Then(std::string("look from ") + v.action, [this, v] {
            const QVector3D eye = desktop.preview()->view().camera().EyeDirection();
            EXPECT_GT(QVector3D::dotProduct(eye, v.eye.normalized()), 0.99f) << v.action;
            return true;
        });
    }
    Menu("View", "fit");
    for (const char* toggle : {"wireframe", "invisible", "lighting"}) {
        Menu("View", toggle);
        script.Then(std::string("toggled ") + toggle, [this, toggle] {
            const PreviewOptions& options = desktop.preview()->view().options();
            const std::string name = toggle;
            if (name == "wireframe") {
                EXPECT_TRUE(options.wireframe);
            } else if (name == "invisible") {
                EXPECT_TRUE(options.showInvisible);
            } else {
                EXPECT_FALSE(options.lighting);
            }
            return true;
        });
    }
    Menu("View", "background");
    script.Then("choose a colour", [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return false;
        }
        dialog->setCurrentColor(QColor(255, 0, 0));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    script.Then("the background is red", [this] {
        return QApplication::activeModalWidget() == widget &&
               desktop.preview()->view().options().background[0] == 1.0f;
    });
    Keys("F11", Qt::Key_F11);
    script.Then("full screen", [this] { return widget->isFullScreen(); });
    Keys("Esc", Qt::Key_Escape);
    script.Then("no longer full screen", [this] {
        EXPECT_FALSE(window->endResult()) << "Esc left full screen, not the window";
        return !widget->isFullScreen();
    });
    Menu("View", "fullScreen");
    script.Then("full screen from the menu", [this] { return widget->isFullScreen(); });
    Keys("F11", Qt::Key_F11);
    script.Then("back", [this] { return !widget->isFullScreen(); });
    Keys("F12", Qt::Key_F12);
    script.Then("name the picture", QtUserScript::AnswerFileDialog((dir / "f12").string()));
    Idle("saved");
    Keys("Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    script.Then("name the picture", QtUserScript::AnswerFileDialog((dir / "shift.png").string()));
    Idle("saved");
    Keys("F1", Qt::Key_F1);
    AnswerMessageBox(QMessageBox::Ok, &keys);
    Menu("Help", "keys");
    AnswerMessageBox(QMessageBox::Ok);
    Menu("Help", "about");
    script.Then("the about box", [this] {
        QWidget* about = QApplication::activeModalWidget();
        if (about == nullptr || about == widget || about->windowTitle() != "About Veldmark") {
            return false;
        }
        auto* ok = about->findChild<QPushButton*>();
        QMetaObject::invokeMethod(
            ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); }, Qt::QueuedConnection);
        return true;
    });
    Idle("about closed");
    Menu("File", "quit");
    EXPECT_EQ(Run(), 0);

    for (const auto& e : exports) {
        EXPECT_GT(std::filesystem::file_size(dir / e.file), 100u) << e.file;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "tex.mtl"));
    for (const char* picture : {"f12.png", "shift.png"}) {
        QImage saved(QString::fromStdString((dir / picture).string()));
        EXPECT_FALSE(saved.isNull()) << picture;
        EXPECT_EQ(saved.pixelColor(saved.width() - 2, 2), QColor(255, 0, 0))
            << picture << ": the view with its new background";
    }
    EXPECT_NE(keys.find("F11"), std::string::npos) << keys;
}

// Ctrl+Q quits at once; Enter, wherever the focus is, does not.
TEST_F(DesktopTest, EnterDoesNotQuitAndCtrlQDoes) {
    WaitForTheWindow();
    script.Then("focus on Quit", [this] {
        QtUserScript::ControlWidget(*window, IDOK)->setFocus();
        return true;
    });
    Keys("Enter", Qt::Key_Return);
    script.Then("the open dialog, not the end", [this] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return false;
        }
        EXPECT_FALSE(window->endResult());
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
    Idle("back");
    Keys("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Run(), 0);
}

// Saving over a file asks first, in the window's own words: No keeps it, Yes replaces it.
TEST_F(DesktopTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
    app.fileAtStart = Sample("zone.s3d");
    const std::filesystem::path target = dir / "kept.obj";
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    std::string question;
    WaitForTheWindow();
    WaitForOpen(app.fileAtStart);
    Menu("File", "exportObj");
    // "kept" without its extension: the question comes once the extension is added.
    script.Then("name the file", QtUserScript::AnswerFileDialog((dir / "kept").string()));
    AnswerMessageBox(QMessageBox::No, &question);
    Idle("kept");
    script.Then("the file is as it was", [&] {
        EXPECT_EQ(test::ReadFileText(target), "old");
        return true;
    });
    Menu("File", "exportObj");
    script.Then("name the file", QtUserScript::AnswerFileDialog(target.string()));
    AnswerMessageBox(QMessageBox::Yes);
    Idle("replaced");
    Keys("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(question, "kept.obj already exists.\nDo you want to replace it?");
    EXPECT_GT(std::filesystem::file_size(target), 100u);
}

// A zone dropped on the 3-D view opens, as on the rest of the window.
TEST_F(DesktopTest, AZoneDroppedOnTheViewOpens) {
    const std::filesystem::path zone = Sample("dropped.s3d");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(zone.string()))});
    WaitForTheWindow();
    script.Then("drop on the view", [&] {
        QWindow* canvas = desktop.preview()->view().canvasWindow();
        EXPECT_NE(canvas, nullptr);
        if (canvas == nullptr) {
            return true;
        }
        const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &drop);
        EXPECT_TRUE(drop.isAccepted());
        return true;
    });
    WaitForOpen(zone);
    Keys("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Run(), 0);
}

}  // namespace
}  // namespace veldmark
