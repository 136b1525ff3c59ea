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

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>
#include <cmath>
#include <sstream>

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
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Drives the whole application through Qt as a user would. Each test queues script steps and then
// calls Run(), which starts the script and enters the application, so the steps execute while the
// program is running and the code after Run() checks what they left behind. A step returns false
// to be tried again and true to let the next one begin. The window pointers stay null until the
// first waiting step fills them, so later steps read them through `this`. A derived fixture adds
// the desktop with its settings file, and two free functions measure the triangle order of
// exported OBJ files.
class QtWindowTest : public ::testing::Test {
protected:
    // Waits for the main window to show; then `window` and `widget` are set.
    void WaitForTheWindow() {
        // Both pointers are looked up again at every try, since the dialog may not exist yet or
        // may have no widget. Visibility alone is not enough: a message box on top of the window
        // keeps this step waiting, because the window is then not the active modal widget.
        script.Then("the window shows", [this] {
            window = dynamic_cast<CVeldmarkDlg*>(AfxGetMainWnd());
            widget = window ? windowSystem.Widget(*window) : nullptr;
            return widget != nullptr && widget->isVisible() &&
                   QApplication::activeModalWidget() == widget;
        });
    }
    // The lambda captures `this` and not the window, which is still null while the test queues its
    // steps. QtUserScript::Press yields a callable, which is made and called when the step runs;
    // its result decides whether the step is done.
    void Press(const std::string& what, int id) {
        script.Then("press " + what, [this, id] { return QtUserScript::Press(*window, id)(); });
    }
    // Waits until the window is the active modal one again, with the status line showing text.
    void WaitForStatus(const std::string& text) {
        script.Then("status " + text, [this, text] {
            // The text alone could be left over from an earlier export with the same count, so the
            // step also needs the file dialog to be gone.
            return QApplication::activeModalWidget() == widget && Label(IDC_STATUS) == text;
        });
    }
    // A control whose widget is not a QLabel gives an empty string, so the mistake shows as a text
    // mismatch. It dereferences `window`, so call it only in steps that come after
    // WaitForTheWindow().
    std::string Label(int id) const {
        const auto* label = qobject_cast<QLabel*>(QtUserScript::ControlWidget(*window, id));
        return label ? label->text().toStdString() : "";
    }
    // Runs the application as the program does; returns its exit code.
    int Run() {
        // The script has to start first, because RunApplication returns only when the program has
        // ended. The two checks differ: failure() tells what went wrong in the script, and
        // finished() catches a program that ended with steps still waiting.
        script.Start();
        const int exitCode = RunApplication(app);
        EXPECT_EQ(script.failure(), "");
        EXPECT_TRUE(script.finished());
        return exitCode;
    }

    // Waits until the window is the active modal one again with `file` open.
    void WaitForOpen(const std::filesystem::path& file) {
        script.Then("open " + file.filename().string(), [this, file] {
            return QApplication::activeModalWidget() == widget && window->openFile() == file;
        });
    }

    // Members are built in this order and destroyed in reverse, so the window system exists before
    // the application and outlives it. RunApplication is not handed the window system, which makes
    // the order easy to overlook.
    QtWindowSystem windowSystem;
    CVeldmarkApp app;
    QtUserScript script{60000};  // generous: a loaded machine under the sanitizers is slow
    // Null until the first waiting step has run; the test body must not use it while queuing
    // steps.
    CVeldmarkDlg* window = nullptr;
    QWidget* widget = nullptr;
    test::TempDir dir;
};

TEST_F(QtWindowTest, WindowLooksLikeItsTemplate) {
    WaitForTheWindow();
    script.Then("look", [this] {
        EXPECT_EQ(widget->windowTitle().toStdString(), "Veldmark 1.1");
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
        // Enter presses Import, never Quit.
        const auto* quit = qobject_cast<QPushButton*>(QtUserScript::ControlWidget(*window, IDOK));
        EXPECT_FALSE(quit->isDefault());
        const auto* open =
            qobject_cast<QPushButton*>(QtUserScript::ControlWidget(*window, IDC_IMPORT));
        EXPECT_TRUE(open->isDefault());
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
    WaitForStatus("Verteces Saved = 954");
    Press("Export to SCR", IDC_EXPORT_SCR);
    script.Then("name the SCR file", QtUserScript::AnswerFileDialog((dir / "zone.scr").string()));
    WaitForStatus("Verteces Saved = 954");
    Press("Quit", IDOK);

    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(message, "Nothing to save: open a zone first.");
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
        // The event is posted and not sent, so this step can return even if the menu runs a loop
        // of its own until it closes. Qt's event queue takes ownership of the event, so nothing
        // here deletes it.
        QApplication::postEvent(
            widget, new QContextMenuEvent(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at)));
        return true;
    });
    script.Then("choose the about entry", [] {
        // A menu is a popup and not a modal widget, so it is looked for through
        // activePopupWidget(). Until it is visible the step returns false and is tried again.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) {
            return false;
        }
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 2);
        EXPECT_TRUE(actions.first()->isSeparator());
        EXPECT_EQ(actions.last()->text().toStdString(), "&About Veldmark...");
        // Return triggers the active entry, so the entry has to be made active before the key is
        // sent.
        menu->setActiveAction(actions.last());
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    });
    script.Then("the about box shows", [&] {
        QWidget* about = QApplication::activeModalWidget();
        // The main window is modal too, so a modal widget counts as the about box only when it is
        // a different one.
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
        // The click is queued so that the step returns before the box starts to close. The button
        // is also the context object, so Qt drops the call if the button is destroyed first.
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
    // The check has a step of its own, so that an end asked for by Escape gets a chance to take
    // effect before the window is looked at.
    script.Then("still open", [this] {
        EXPECT_TRUE(widget->isVisible());
        EXPECT_FALSE(window->endResult());
        return true;
    });
    // close() sends the widget a close event, as the close box does. No Quit is pressed in this
    // test, so Run() returns only if that event ends the program.
    script.Then("close box", [this] {
        widget->close();
        return true;
    });
    EXPECT_EQ(Run(), 0) << "the window closed and the program ended";
}

// The window with its desktop, whose settings are a file of the test's own.
class QtDesktopTest : public QtWindowTest {
protected:
    // The desktop must be in place before Run() enters the application. Tests on the base fixture
    // leave this pointer alone.
    void SetUp() override { app.desktop = &desktop; }

    QString settingsFile() const { return QString::fromStdString((dir / "settings.ini").string()); }
    // A copy of the sample zone at `name` in the test's folder.
    std::filesystem::path Sample(const std::string& name) {
        const std::filesystem::path path = dir / name;
        // The name may contain a folder, as in "a/zone.wld", and copy_file does not create missing
        // folders.
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(test::SourcePath("examples/sample.wld"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void Open(const std::filesystem::path& file) {
        script.Then("ask for " + file.filename().string(), [this, file] {
            // Queued, so that the step returns before loading begins and anything OpenZone shows
            // can be handled by later steps. The lambda holds its own copy of the path, because
            // the call runs after this step is over.
            QMetaObject::invokeMethod(
                widget, [this, file] { window->OpenZone(file); }, Qt::QueuedConnection);
            return true;
        });
        WaitForOpen(file);
    }
    // Keeps the order of its arguments, which callers give latest first, as the desktop lists its
    // files.
    QStringList Recent(std::initializer_list<std::filesystem::path> files) {
        QStringList list;
        for (const std::filesystem::path& file : files) {
            list << QString::fromStdString(file.string());
        }
        return list;
    }

    // The initializer uses the window system and the temporary folder. Both belong to the base
    // fixture, so they are already built here and are destroyed after the desktop.
    QtDesktop desktop{windowSystem, settingsFile()};
};

TEST_F(QtDesktopTest, CommandLineFileOpensOnceTheWindowShows) {
    const std::filesystem::path zone = Sample("start.wld");
    app.fileAtStart = zone;
    WaitForTheWindow();
    WaitForOpen(zone);
    script.Then("look", [this] {
        EXPECT_EQ(widget->windowTitle().toStdString(), "start.wld - Veldmark 1.1");
        EXPECT_EQ(desktop.readLine()->text().toStdString(),
                  "Read 60 fragments, 318 triangles, 0 textures");
        EXPECT_EQ(Label(IDC_STATUS), "Veldmark 1.1 ready!");
        EXPECT_TRUE(desktop.preview()->isVisible());
        EXPECT_EQ(desktop.preview()->windowTitle().toStdString(), "start.wld - Veldmark Preview");
        EXPECT_TRUE(desktop.preview()->view().HasScene());
        EXPECT_TRUE(desktop.gltfButton()->isEnabled());
        EXPECT_TRUE(desktop.Action("exportGltf")->isEnabled());
        EXPECT_FALSE(desktop.charactersBox()->isVisible());
        EXPECT_FALSE(desktop.characterExportOptions()->isVisible());
        EXPECT_FALSE(desktop.Action("exportCharacters")->isEnabled());
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(desktop.RecentFiles(), Recent({zone}));
}

// A click on a check box's square, as a user toggles it.
void ClickIndicator(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The export options that the command line's DXF export and its parked objects have: the boxes
// set them, and Parked objects opens the zone again with the crate parked below it.
TEST_F(QtDesktopTest, ParkedObjectsAndTheDxfOptionsHaveTheirBoxes) {
    test::Village village(dir.path());
    village.objects.Place("CRATE", {0, 0, -100000});
    village.WriteZone(village.objects.placements.Build());
    app.fileAtStart = village.zone;
    WaitForTheWindow();
    WaitForOpen(village.zone);
    script.Then("look, then keep the parked objects", [this] {
        EXPECT_EQ(window->model().placements.size(), 3u);
        QListWidget* notes = desktop.notesList();
        EXPECT_EQ(notes->count(), 1);
        EXPECT_EQ(notes->count() > 0 ? notes->item(0)->text().toStdString() : "",
                  "1 object parked below the zone left out (Parked objects keeps it)");
        EXPECT_FALSE(desktop.keepParkedBox()->isChecked());
        ClickIndicator(desktop.keepParkedBox());
        return true;
    });
    script.Then("opened again", [this] {
        return QApplication::activeModalWidget() == widget &&
               window->model().placements.size() == 4;
    });
    script.Then("the DXF's boxes", [this] {
        EXPECT_TRUE(window->exportOptions.keepParked);
        EXPECT_EQ(desktop.notesList()->count(), 0);
        for (QCheckBox* box : {desktop.polyfaceBox(), desktop.explodeLeaningBox()}) {
            EXPECT_FALSE(box->isChecked());
            ClickIndicator(box);
        }
        EXPECT_TRUE(window->exportOptions.polyface);
        EXPECT_TRUE(window->exportOptions.explodeLeaning);
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
}

TEST_F(QtDesktopTest, CommandLineFileThatCannotBeReadIsNamed) {
    const std::filesystem::path missing = dir / "missing.wld";
    app.fileAtStart = missing;
    std::string message;
    // The message comes as soon as the window shows.
    script.Then("the message", QtUserScript::AcceptMessageBox(&message));
    WaitForTheWindow();
    script.Then("look", [this] {
        EXPECT_EQ(widget->windowTitle().toStdString(), "Veldmark 1.1");
        EXPECT_EQ(desktop.readLine()->text().toStdString(), "");
        EXPECT_FALSE(desktop.preview()->view().HasScene());
        EXPECT_FALSE(desktop.gltfButton()->isEnabled());
        EXPECT_FALSE(desktop.Action("exportScr")->isEnabled());
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(message, missing.string() + " cannot be opened: No such file or directory");
    EXPECT_TRUE(desktop.RecentFiles().isEmpty());
}

TEST_F(QtDesktopTest, DroppedZoneOpensAndOtherFilesAreRefused) {
    // The upper-case extension checks that the file type is recognised without regard to case.
    const std::filesystem::path zone = Sample("dropped.WLD");
    const std::filesystem::path text = dir / "notes.txt";
    test::WriteFileBytes(text, {'h', 'i'});
    auto mime = [](const std::filesystem::path& file) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        return data;
    };
    // Drag and drop events only point to their mime data, so the test owns it. These locals live
    // until after Run(), and so outlast the steps that use them.
    std::unique_ptr<QMimeData> textData(mime(text));
    std::unique_ptr<QMimeData> zoneData(mime(zone));
    const std::filesystem::path archive = dir / "dropped.s3d";
    std::filesystem::copy_file(test::SourcePath("examples/sample.s3d"), archive);
    std::unique_ptr<QMimeData> archiveData(mime(archive));
    WaitForTheWindow();
    script.Then("drag and drop", [&] {
        EXPECT_TRUE(widget->acceptDrops());
        const QPoint at(widget->width() / 2, widget->height() / 2);
        QDragEnterEvent refused(at, Qt::CopyAction, textData.get(), Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once and returns after the handler, so an event on the stack is
        // enough and its accepted flag can be read on the next line.
        QApplication::sendEvent(widget, &refused);
        EXPECT_FALSE(refused.isAccepted());
        QDragEnterEvent enter(at, Qt::CopyAction, zoneData.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, zoneData.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        EXPECT_TRUE(drop.isAccepted());
        return true;
    });
    WaitForOpen(zone);
    script.Then("drop an archive", [&] {
        QWidget* preview = desktop.preview();
        const QPoint at(preview->width() / 2, preview->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, archiveData.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(preview, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, archiveData.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview, &drop);
        EXPECT_TRUE(drop.isAccepted()) << "on the preview too";
        return true;
    });
    WaitForOpen(archive);
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(desktop.RecentFiles(), Recent({archive, zone}));
}

TEST_F(QtDesktopTest, RecentFilesKeepTheLatestFirstAcrossRuns) {
    std::vector<std::filesystem::path> zones;
    for (int i = 0; i < QtDesktop::kRecentFiles + 1; ++i) {
        zones.push_back(Sample("zone" + std::to_string(i) + ".wld"));
    }
    WaitForTheWindow();
    script.Then("nothing yet", [this] {
        EXPECT_FALSE(desktop.recentButton()->isEnabled());
        return true;
    });
    for (const std::filesystem::path& zone : zones) {
        Open(zone);
    }
    Open(zones[3]);
    script.Then("choose from the menu", [&] {
        QMenu* menu = desktop.recentButton()->menu();
        EXPECT_TRUE(desktop.recentButton()->isEnabled());
        QMetaObject::invokeMethod(menu, "aboutToShow");
        const QList<QAction*> entries = menu->actions();
        // Eight files, a separator and "Clear the list".
        EXPECT_EQ(entries.size(), QtDesktop::kRecentFiles + 2);
        // Each with its folder, so that files of one name can be told apart.
        const std::string folder = " (" + dir.path().string() + ")";
        EXPECT_EQ(entries[0]->text().toStdString(), "&1  zone3.wld " + folder);
        EXPECT_EQ(entries[1]->text().toStdString(), "&2  zone8.wld " + folder);
        EXPECT_EQ(entries[1]->toolTip().toStdString(), zones[8].string());
        entries[1]->trigger();
        return true;
    });
    WaitForOpen(zones[8]);
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);

    const QStringList expected =
        Recent({zones[8], zones[3], zones[7], zones[6], zones[5], zones[4], zones[2], zones[1]});
    EXPECT_EQ(desktop.RecentFiles(), expected);
    QtDesktop next(windowSystem, settingsFile());
    EXPECT_EQ(next.RecentFiles(), expected) << "kept in the settings file";
}

TEST_F(QtDesktopTest, FileDialogsOpenInTheLastFolderUsed) {
    const std::filesystem::path zone = Sample("a/zone.wld");
    std::filesystem::create_directories(dir / "b");
    std::string folderOfExport;
    WaitForTheWindow();
    Press("Import", IDC_IMPORT);
    script.Then("choose the zone", QtUserScript::AnswerFileDialog(zone.string()));
    WaitForOpen(zone);
    Press("Export to OBJ", IDC_EXPORT_OBJ);
    script.Then("the dialog's folder", [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return false;
        }
        folderOfExport = dialog->directory().absolutePath().toStdString();
        return true;
    });
    script.Then("name the OBJ file", QtUserScript::AnswerFileDialog((dir / "b" / "zone").string()));
    WaitForStatus("Verteces Saved = 954");
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(folderOfExport, (dir / "a").string());
    EXPECT_EQ(desktop.DialogFolder(), (dir / "b").string());
    EXPECT_EQ(QtDesktop(windowSystem, settingsFile()).DialogFolder(), (dir / "b").string());
}

// A file of characters: the list of its models, each with its animations, which play, pause and
// go to a time on the slider.
TEST_F(QtDesktopTest, CharactersOfTheOpenFileAreListedAndTheirAnimationsPlay) {
    const std::filesystem::path file =
        std::filesystem::path(VELDMARK_CORPUS_DIR) / "characters.wld";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "no " << file;
    }
    app.fileAtStart = file;
    float before = 0.0f;
    WaitForTheWindow();
    WaitForOpen(file);
    script.Then("look", [&] {
        EXPECT_TRUE(desktop.charactersBox()->isVisible());
        EXPECT_TRUE(desktop.characterExportOptions()->isVisible());
        EXPECT_FALSE(window->charactersBesideZone());
        EXPECT_TRUE(desktop.gltfButton()->isEnabled()) << "the characters go to glTF";
        EXPECT_EQ(desktop.modelChoice()->count(), 18);
        EXPECT_EQ(desktop.modelChoice()->currentText().toStdString(),
                  window->characters().models[0].code);
        const auto& animations = window->characters().models[0].animations;
        EXPECT_EQ(desktop.animationChoice()->count(), static_cast<int>(animations.size()) + 1)
            << "its animations and the rest pose";
        EXPECT_GE(animations.size(), 1u);
        for (const std::string& note : window->notes()) {
            EXPECT_THAT(note, Not(HasSubstr("made of a skeleton"))) << "the characters are shown";
        }
        desktop.animationChoice()->setCurrentIndex(1);
        desktop.timeSlider()->setValue(500);
        EXPECT_NEAR(desktop.animationTime(), animations[0].seconds / 2, 1e-4f);
        before = desktop.animationTime();
        desktop.playButton()->click();
        EXPECT_EQ(desktop.playButton()->text().toStdString(), "Pause");
        return true;
    });
    script.Then("it plays", [&] {
        return desktop.animationTime() != before && desktop.timeSlider()->value() != 500;
    });
    script.Then("pause", [&] {
        desktop.playButton()->click();
        before = desktop.animationTime();
        EXPECT_EQ(desktop.playButton()->text().toStdString(), "Play");
        return true;
    });
    script.Then("paused", [&] {
        QTest::qWait(100);
        EXPECT_EQ(desktop.animationTime(), before);
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
}

// A zone with its character archive beside it: the zone is drawn, and its characters are listed
// after it, each drawn when chosen; the characters' export options take what the user sets.
TEST_F(QtDesktopTest, TheCharactersBesideAZoneAreListedAfterTheZone) {
    const test::Village village(dir.path());
    test::WriteCharacterArchive(dir.path(), "village");
    app.fileAtStart = village.zone;
    WaitForTheWindow();
    WaitForOpen(village.zone);
    script.Then("look", [&] {
        EXPECT_TRUE(window->charactersBesideZone());
        EXPECT_TRUE(desktop.charactersBox()->isVisible());
        EXPECT_TRUE(desktop.characterExportOptions()->isVisible());
        EXPECT_TRUE(desktop.Action("exportCharacters")->isEnabled());
        EXPECT_TRUE(desktop.gltfButton()->isEnabled()) << "the zone goes to glTF";
        QStringList items;
        for (int i = 0; i < desktop.modelChoice()->count(); ++i) {
            items << desktop.modelChoice()->itemText(i);
        }
        EXPECT_EQ(items, QStringList({"The zone", "ORC", "GOL", "BOX"}));
        EXPECT_EQ(desktop.modelChoice()->currentIndex(), 0);
        EXPECT_EQ(desktop.animationChoice()->count(), 1) << "the rest pose alone";
        // The view is fitted to what it draws: the zone, then ORC (3 units long), then the zone.
        const float zone = desktop.preview()->view().camera().sceneRadius();
        EXPECT_GT(zone, 20.0f);

        desktop.modelChoice()->setCurrentIndex(1);
        EXPECT_EQ(desktop.animationChoice()->count(), 3) << "ORC's walk and idle";
        EXPECT_LT(desktop.preview()->view().camera().sceneRadius(), 5.0f);
        desktop.exportModelAloneBox()->setChecked(true);
        EXPECT_EQ(window->exportOptions.model, "ORC");
        desktop.modelChoice()->setCurrentIndex(0);
        EXPECT_EQ(window->exportOptions.model, "") << "the zone is no model: all of them";
        EXPECT_EQ(desktop.animationChoice()->count(), 1);
        EXPECT_EQ(desktop.preview()->view().camera().sceneRadius(), zone);

        desktop.splitBox()->setChecked(true);
        EXPECT_TRUE(window->exportOptions.split);
        desktop.animationSourcesField()->setText("gol=ORC, bad  PIF=FAF");
        EXPECT_EQ(window->exportOptions.animationSources,
                  (std::vector<std::string>{"gol=ORC", "PIF=FAF"}));
        EXPECT_THAT(desktop.animationSourcesField()->toolTip().toStdString(), HasSubstr("bad"));
        desktop.animationSourcesField()->setText("GOL=ORC");
        EXPECT_THAT(desktop.animationSourcesField()->toolTip().toStdString(),
                    Not(HasSubstr("left out")));
        EXPECT_EQ(desktop.animationFilesLine()->text().toStdString(), "none");
        return true;
    });
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);
}

// The triangles of an OBJ file of the writers, each as the sum of its corners.
std::vector<std::array<double, 3>> ObjTriangleCentres(const std::string& text) {
    std::vector<std::array<double, 3>> centres;
    std::istringstream lines(text);
    std::string line;
    std::array<double, 3> sum{};
    int corners = 0;
    while (std::getline(lines, line)) {
        double x = 0, y = 0, z = 0;
        // Only vertex lines yield three numbers after the "v", so faces and other lines are
        // skipped. Corners are grouped by threes in file order, which works because the writers
        // repeat the corners for each triangle.
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            sum = {sum[0] + x, sum[1] + y, sum[2] + z};
            if (++corners == 3) {
                // The sum is not divided by three: a common factor does not change the correlation
                // computed from it.
                centres.push_back(sum);
                sum = {};
                corners = 0;
            }
        }
    }
    return centres;
}

// How far the triangles' order in the file goes from far to near for an eye at `eye`: the
// correlation of their places in the file with their nearness to it.
double BackToFront(const std::vector<std::array<double, 3>>& centres, const Vector& eye) {
    // Running sums for Pearson's correlation of place x with nearness y. Depths 1, 2, 3 at places
    // 0, 1, 2 give (3 * 8 - 3 * 6) / sqrt(6 * 6) = 1, and the reverse order gives -1. With fewer
    // than two triangles, or all equally near, the result is 0 / 0, so callers check the count
    // first.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const auto& c : centres) {
        const double x = n;
        const double y = c[0] * eye.x + c[1] * eye.y + c[2] * eye.z;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
}

TEST_F(QtDesktopTest, ExportDirectionComesFromTheCameraOrTheField) {
    const std::filesystem::path zone = Sample("zone.wld");
    app.fileAtStart = zone;
    Vector fromCamera;
    WaitForTheWindow();
    WaitForOpen(zone);
    script.Then("orbit, and use the view", [&] {
        PreviewWindow& preview = *desktop.preview();
        PreviewView& view = preview.view();
        EXPECT_EQ(preview.directionField()->text().toStdString(), "1.21, -0.23, 1");
        const QPoint from(view.width() / 2, view.height() / 2);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
        // Half a turn about the up axis, and a little higher.
        const QPoint to = from + QPoint(390, 40);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
        const QVector3D eye = view.camera().EyeDirection();
        fromCamera = {eye.x(), eye.y(), eye.z()};
        preview.useViewButton()->click();
        EXPECT_EQ(window->scene.viewDirection.x, fromCamera.x);
        EXPECT_EQ(window->scene.viewDirection.y, fromCamera.y);
        EXPECT_EQ(window->scene.viewDirection.z, fromCamera.z);
        EXPECT_GT(std::abs(fromCamera.x - 1.21 / std::sqrt(1.21 * 1.21 + 0.23 * 0.23 + 1.0)), 0.1)
            << "the drag turned the camera";
        return true;
    });
    Press("Export to OBJ", IDC_EXPORT_OBJ);
    script.Then("name the OBJ file", QtUserScript::AnswerFileDialog((dir / "camera.obj").string()));
    WaitForStatus("Verteces Saved = 954");
    script.Then("type a direction", [&] {
        PreviewWindow& preview = *desktop.preview();
        QLineEdit* field = preview.directionField();
        field->setText("1, 2");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(window->scene.viewDirection.x, fromCamera.x) << "three numbers or nothing";
        field->setText("0, 0, 1");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(window->scene.viewDirection.x, 0.0);
        EXPECT_EQ(window->scene.viewDirection.y, 0.0);
        EXPECT_EQ(window->scene.viewDirection.z, 1.0);
        preview.presetButton()->click();
        EXPECT_EQ(window->scene.viewDirection.x, 1.21);
        EXPECT_EQ(preview.directionField()->text().toStdString(), "1.21, -0.23, 1");
        return true;
    });
    Press("Export to OBJ", IDC_EXPORT_OBJ);
    script.Then("name the OBJ file", QtUserScript::AnswerFileDialog((dir / "preset.obj").string()));
    WaitForStatus("Verteces Saved = 954");
    Press("Quit", IDOK);
    EXPECT_EQ(Run(), 0);

    // Each file lists the zone back to front for an eye at its own direction, not the other's.
    const auto camera = ObjTriangleCentres(test::ReadFileText(dir / "camera.obj"));
    const auto preset = ObjTriangleCentres(test::ReadFileText(dir / "preset.obj"));
    ASSERT_EQ(camera.size(), 318u);
    ASSERT_EQ(preset.size(), 318u);
    EXPECT_GT(BackToFront(camera, fromCamera), 0.6);
    EXPECT_GT(BackToFront(preset, Scene::kPresetDirection), 0.6);
    EXPECT_NE(camera, preset);
}

}  // namespace
}  // namespace veldmark
