// The real window on Qt's offscreen platform: the application object runs it as the program
// does, and a scripted user presses its buttons and answers its dialogs.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/resource.h"
#include "app/toolkit/qt_user_script.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

using namespace toolkit;
using ::testing::StartsWith;

class QtWindowTest : public ::testing::Test {
protected:
    // Waits for the main window to show; then `window` and `widget` are set.
    void WaitForTheWindow() {
        script.Then("the window shows", [this] {
            window = dynamic_cast<CVeldmarkDlg*>(AfxGetMainWnd());
            widget = window ? windowSystem.Widget(*window) : nullptr;
            return widget != nullptr && widget->isVisible() &&
                   QApplication::activeModalWidget() == widget;
        });
    }
    void Press(const std::string& what, int id) {
        script.Then("press " + what, [this, id] { return QtUserScript::Press(*window, id)(); });
    }
    // Waits until the window is the active modal one again, with the status line showing text.
    void WaitForStatus(const std::string& text) {
        script.Then("status " + text, [this, text] {
            return QApplication::activeModalWidget() == widget && Label(IDC_STATUS) == text;
        });
    }
    std::string Label(int id) const {
        const auto* label = qobject_cast<QLabel*>(QtUserScript::ControlWidget(*window, id));
        return label ? label->text().toStdString() : "";
    }
    // Runs the application as the program does; returns its exit code.
    int Run() {
        script.Start();
        const int exitCode = RunApplication(app);
        EXPECT_EQ(script.failure(), "");
        EXPECT_TRUE(script.finished());
        return exitCode;
    }

    QtWindowSystem windowSystem;
    CVeldmarkApp app;
    QtUserScript script{60000};  // generous: a loaded machine under the sanitizers is slow
    CVeldmarkDlg* window = nullptr;
    QWidget* widget = nullptr;
    test::TempDir dir;
};

TEST_F(QtWindowTest, WindowLooksLikeItsTemplate) {
    WaitForTheWindow();
    script.Then("look", [this] {
        EXPECT_EQ(widget->windowTitle().toStdString(), "Veldmark 1.1 BETA");
        EXPECT_EQ(Label(IDC_STATUS), "Veldmark 1.1 ready!");
        EXPECT_FALSE(widget->windowIcon().isNull());
        const DialogTemplate& layout = *window->dialogTemplate();
        const CSize base = windowSystem.DialogBaseUnits(layout);
        EXPECT_GT(base.cx, 3);
        EXPECT_GT(base.cy, 7);
        const CRect client = MapDialogRect({0, 0, layout.cx, layout.cy}, base);
        EXPECT_EQ(widget->size(), QSize(client.Width(), client.Height()));
        for (const auto& control : window->controls()) {
            const ControlTemplate& item = *control->controlTemplate();
            const QWidget* made = windowSystem.Widget(*control);
            const CRect bounds =
                MapDialogRect({item.x, item.y, item.x + item.cx, item.y + item.cy}, base);
            EXPECT_EQ(made->geometry(),
                      QRect(bounds.left, bounds.top, bounds.Width(), bounds.Height()))
                << item.text;
            EXPECT_EQ(made->isVisible(), control->IsWindowVisible()) << item.text;
            EXPECT_EQ(made->isEnabled(), control->IsWindowEnabled()) << item.text;
        }
        const auto* quit = qobject_cast<QPushButton*>(QtUserScript::ControlWidget(*window, IDOK));
        EXPECT_TRUE(quit->isDefault());
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
}

TEST_F(QtWindowTest, ImportAndExportThroughTheRealDialogs) {
    std::string message;
    std::string caption;
    WaitForTheWindow();
    Press("Export to SCR", IDC_EXPORT_SCR);
    script.Then("Nothing to save.", QtUserScript::AcceptMessageBox(&message, &caption));
    Press("Import", IDC_IMPORT);
    script.Then("choose the sample zone",
                QtUserScript::AnswerFileDialog(test::SourcePath("examples/sample.wld").string()));
    script.Then("the zone is loaded", [this] {
        return QApplication::activeModalWidget() == widget && window->scene.treeBuilt;
    });
    // The OBJ file named without its extension, the SCR file with it.
    Press("Export to OBJ", IDC_EXPORT_OBJ);
    script.Then("name the OBJ file", QtUserScript::AnswerFileDialog((dir / "zone").string()));
    WaitForStatus("Verteces Saved = 942");
    Press("Export to SCR", IDC_EXPORT_SCR);
    script.Then("name the SCR file", QtUserScript::AnswerFileDialog((dir / "zone.scr").string()));
    WaitForStatus("Verteces Saved = 942");
    Press("Quit", IDOK);

    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(message, "Nothing to save.");
    EXPECT_EQ(caption, "Veldmark");
    EXPECT_THAT(test::ReadFileText(dir / "zone.obj"), StartsWith("v "));
    EXPECT_THAT(test::ReadFileText(dir / "zone.scr"), StartsWith("3DFACE\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "zone"));
}

TEST_F(QtWindowTest, ContextMenuOpensTheAboutBox) {
    std::string title;
    std::string version;
    WaitForTheWindow();
    script.Then("right click", [this] {
        const QPoint at(widget->width() / 2, widget->height() - 4);
        QApplication::postEvent(
            widget, new QContextMenuEvent(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at)));
        return true;
    });
    script.Then("choose the about entry", [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) {
            return false;
        }
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 2);
        EXPECT_TRUE(actions.first()->isSeparator());
        EXPECT_EQ(actions.last()->text().toStdString(), "&About Veldmark...");
        menu->setActiveAction(actions.last());
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    });
    script.Then("the about box shows", [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (about == nullptr || about == widget || !about->isVisible()) {
            return false;
        }
        title = about->windowTitle().toStdString();
        for (const QLabel* label : about->findChildren<QLabel*>()) {
            if (label->text().startsWith("Veldmark")) {
                version = label->text().toStdString();
            }
        }
        auto* ok = about->findChild<QPushButton*>();
        QMetaObject::invokeMethod(
            ok, [ok] { ok->click(); }, Qt::QueuedConnection);
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(title, "About Veldmark");
    EXPECT_EQ(version, "Veldmark Version 1.1");
}

TEST_F(QtWindowTest, EscapeLeavesTheWindowOpenAndTheCloseBoxClosesIt) {
    WaitForTheWindow();
    script.Then("Escape", [this] {
        QTest::keyClick(widget, Qt::Key_Escape);
        return true;
    });
    script.Then("still open", [this] {
        EXPECT_TRUE(widget->isVisible());
        EXPECT_FALSE(window->endResult());
        return true;
    });
    script.Then("close box", [this] {
        widget->close();
        return true;
    });
    EXPECT_EQ(Run(), 0) << "the window closed and the program ended";
}

}  // namespace
}  // namespace veldmark
