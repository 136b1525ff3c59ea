// The main window, the about box and the application object on the scripted window system.
#include <signal.h>

#include <optional>
#include <sstream>

#include "app/about_dlg.h"
#include "app/preview/posed_character.h"
#include "app/resource.h"
#include "app/toolkit/scripted_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"
#include "tests/app/village_fixture.h"
#include "tests/cli_support.h"
#include "tests/glb_poser.h"
#include "tests/zone_fixture.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

using namespace toolkit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The OBJ text of ZoneFixture::Triangle(base): its corners last to first.
std::string TriangleObj(int base) {
    // Exported coordinates carry six decimals, so base 10 becomes "10.000000". The face line
    // counts back from the newest vertex: -3 is the first of the three just written, so the text
    // holds for a file with this one triangle wherever its vertices stand.
    const std::string b = std::to_string(base) + ".000000";
    return "v 0.000000 0.000000 " + b + "\nv 0.000000 " + b + " 0.000000\nv " + b +
           " 0.000000 0.000000\nf -3 -2 -1\n\n\n";
}

// Drives a real dialog through the scripted window system: a test queues the answer to the next
// file dialog, presses a button, then reads the recorded message boxes, texts and quit requests.
// The dialog is created but not run modally, so control comes back to the test after each command.
class VeldmarkDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These tests do not go through InitInstance, so the fixture names the main window itself,
        // before Create runs the dialog's initialisation.
        app.mainWindow = &dialog;
        ASSERT_TRUE(dialog.Create(CVeldmarkDlg::IDD));
        // Creation sets texts of its own. Dropping them here lets a test claim with texts.empty()
        // that its command wrote no text at all, not even the same words again.
        windowSystem.texts.clear();
    }

    // A zone whose BSP tree is one leaf with one triangle.
    std::string Zone(const std::string& name, int16_t base = 10) {
        test::ZoneFixture zone;
        // The mesh comes first because the region takes the value that Triangle returns. With the
        // tree this makes three fragments, the number the read line and the load messages below
        // count on.
        zone.Region(static_cast<int32_t>(zone.Triangle(base)));
        zone.Tree({test::Leaf(1)});
        return Write(zone.wld, name);
    }
    // A file with a mesh but no BSP tree.
    std::string ZoneWithoutTree(const std::string& name) {
        test::ZoneFixture zone;
        zone.Triangle(10);
        return Write(zone.wld, name);
    }
    std::string Write(const WldBuilder& wld, const std::string& name) {
        const auto path = dir / name;
        wld.WriteTo(path);
        return path.string();
    }

    // The answer has to be queued before the click, since the command asks for its file while the
    // click is still running. A true result means only that the button took the press; whether the
    // zone was loaded is for the test to check. A failed ASSERT here leaves this helper, not the
    // calling test.
    void Import(const std::string& path) {
        windowSystem.AnswerFile(path);
        ASSERT_TRUE(windowSystem.Click(dialog, IDC_IMPORT));
    }
    void Export(int button, const std::string& path) {
        windowSystem.AnswerFile(path);
        ASSERT_TRUE(windowSystem.Click(dialog, button));
    }
    // Export to DXF, whose button the desktop makes.
    void ExportDxf(const std::string& path) {
        // The dialog template has no DXF button, so there is nothing to click; the command id goes
        // straight into the dialog's command routing instead.
        windowSystem.AnswerFile(path);
        ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_DXF));
    }
    std::string Status() const { return dialog.GetDlgItem(IDC_STATUS)->GetWindowText(); }
    // Collects the texts of all boxes shown so far, oldest first. Nothing clears the list between
    // commands, so a later check must list earlier messages too or clear messageBoxes first.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& box : windowSystem.messageBoxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    // Declared first so that it is constructed before the application and the dialog and destroyed
    // after them; both use it. Keep this order when adding members.
    ScriptedWindowSystem windowSystem;
    CVeldmarkApp app;
    CVeldmarkDlg dialog;
    test::TempDir dir;
};

TEST_F(VeldmarkDlgTest, InitialisationSetsTitleStatusMenuAndIcons) {
    EXPECT_EQ(dialog.GetWindowText(), "Veldmark 1.1");
    EXPECT_EQ(Status(), "Veldmark 1.1 ready!");
    EXPECT_FALSE(dialog.scene.treeBuilt);
    EXPECT_EQ(dialog.scene.presetDirection.x, 1.21);
    EXPECT_EQ(dialog.scene.presetDirection.y, -0.23);
    EXPECT_EQ(dialog.scene.presetDirection.z, 1.0);
    EXPECT_EQ(dialog.scene.root, nullptr);
    EXPECT_EQ(dialog.scene.exportRoot, nullptr);

    ASSERT_NE(dialog.icon, nullptr);
    EXPECT_EQ(dialog.icon, LoadIcon(IDR_MAINFRAME));
    EXPECT_EQ(dialog.GetIcon(true), dialog.icon);
    EXPECT_EQ(dialog.GetIcon(false), dialog.icon);

    const CMenu* menu = dialog.GetSystemMenu(false);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_EQ(menu->items()[0].flags, MF_SEPARATOR);
    EXPECT_EQ(menu->items()[1].flags, MF_STRING);
    EXPECT_EQ(menu->items()[1].id, 16u);
    EXPECT_EQ(menu->items()[1].text, "&About Veldmark...");
}

TEST_F(VeldmarkDlgTest, ControlsFollowTheTemplateAndHiddenButtonsCannotBePressed) {
    struct Expected {
        int id;
        const char* text;
        bool visible;
        bool enabled;
    };
    const Expected expected[] = {
        {IDOK, "Quit", true, true},
        {IDCANCEL, "Abbrechen", false, false},
        {IDC_BUILD_TREE, "Build Tree", false, false},
        {IDC_DRAW, "Draw", false, false},
        {IDC_IMPORT, "Import", true, true},
        {IDC_EXPORT_SCR, "Export to SCR", true, true},
        {IDC_STATUS, "Veldmark 1.1 ready!", true, true},
        {IDC_STATIC, "Reads WLD zones; writes ICAD scripts, OBJ, glTF and DXF.", true, true},
        {IDC_EXPORT_OBJ, "Export to OBJ", true, true},
    };
    ASSERT_EQ(dialog.controls().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const CWnd& control = *dialog.controls()[i];
        EXPECT_EQ(control.GetDlgCtrlID(), expected[i].id) << i;
        EXPECT_EQ(control.GetWindowText(), expected[i].text) << i;
        EXPECT_EQ(control.IsWindowVisible(), expected[i].visible) << i;
        EXPECT_EQ(control.IsWindowEnabled(), expected[i].enabled) << i;
    }
    for (int id : {IDCANCEL, IDC_BUILD_TREE, IDC_DRAW, IDC_STATUS}) {
        EXPECT_FALSE(windowSystem.Click(dialog, id)) << id;
    }
    EXPECT_FALSE(dialog.endResult());
}

TEST_F(VeldmarkDlgTest, ExportBeforeImportSaysNothingToSaveAndOpensNoDialog) {
    ASSERT_TRUE(windowSystem.Click(dialog, IDC_EXPORT_SCR));
    ASSERT_TRUE(windowSystem.Click(dialog, IDC_EXPORT_OBJ));
    EXPECT_TRUE(windowSystem.fileDialogs.empty());
    ASSERT_EQ(windowSystem.messageBoxes.size(), 2u);
    for (const auto& box : windowSystem.messageBoxes) {
        EXPECT_EQ(box.text, "Nothing to save: open a zone first.");
        EXPECT_EQ(box.caption, "Veldmark");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, MB_ICONINFORMATION);
    }
}

TEST_F(VeldmarkDlgTest, ImportAsksForAnExistingWldFileAndCancelChangesNothing) {
    windowSystem.CancelFile();
    ASSERT_TRUE(windowSystem.Click(dialog, IDC_IMPORT));
    ASSERT_EQ(windowSystem.fileDialogs.size(), 1u);
    const FileDialogRequest& request = windowSystem.fileDialogs[0];
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.flags, 0x1804u);
    EXPECT_EQ(request.defaultExtension, "");
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.filters, (std::vector<FileFilter>{{"Zones (*.wld *.s3d)", {"*.wld", "*.s3d"}},
                                                        {"All files (*)", {"*"}}}));
    EXPECT_EQ(request.owner, &dialog);
    EXPECT_TRUE(windowSystem.messageBoxes.empty());
    EXPECT_TRUE(windowSystem.texts.empty());
    EXPECT_EQ(dialog.scene.loadedFile.entryCount(), 0u);
}

// The open dialog offers every file ("All files"): the name is not judged, the bytes are.
TEST_F(VeldmarkDlgTest, ImportOpensAZoneWhateverItsNameAndTheLoaderJudgesTheBytes) {
    for (const char* name : {"ZONE.WLD", "zone.Wld", "zone.wld.bak", "zone", "zone.", "zone.obj"}) {
        windowSystem.messageBoxes.clear();
        Import(Zone(name, 9));
        EXPECT_TRUE(windowSystem.messageBoxes.empty()) << name;
        EXPECT_EQ(dialog.openFile(), dir / name);
        const auto out = (dir / "out.obj").string();
        windowSystem.messageBoxAnswers = {IDYES};
        Export(IDC_EXPORT_OBJ, out);
        EXPECT_EQ(test::ReadFileText(out), TriangleObj(9)) << name;
    }
    const std::filesystem::path text = dir / "notes.wld";
    test::WriteFileBytes(text, {'h', 'i', '!', '\n'});
    windowSystem.messageBoxes.clear();
    Import(text.string());
    EXPECT_THAT(Messages(), ElementsAre(text.string() + " is not a WLD file or zone archive."));
    EXPECT_EQ(windowSystem.messageBoxes[0].type, MB_ICONWARNING);
    EXPECT_EQ(dialog.openFile(), "");
}

TEST_F(VeldmarkDlgTest, ExportsWriteBothFormatsAndShowTheSameCount) {
    Import(Zone("zone.wld", 10));
    ASSERT_TRUE(dialog.scene.treeBuilt);
    EXPECT_TRUE(windowSystem.messageBoxes.empty());

    // A name without extension gets the default one.
    Export(IDC_EXPORT_SCR, (dir / "out").string());
    EXPECT_EQ(test::ReadFileText(dir / "out.scr"),
              "3DFACE\n0.000000,0.000000,10.000000\n0.000000,10.000000,0.000000\n"
              "10.000000,0.000000,0.000000\n\n\n");
    EXPECT_EQ(Status(), "Verteces Saved = 3");

    Export(IDC_EXPORT_OBJ, (dir / "out").string());
    EXPECT_EQ(test::ReadFileText(dir / "out.obj"), TriangleObj(10));
    EXPECT_EQ(Status(), "Verteces Saved = 3");

    ASSERT_EQ(windowSystem.fileDialogs.size(), 3u);
    const FileDialogRequest& scr = windowSystem.fileDialogs[1];
    EXPECT_FALSE(scr.open);
    EXPECT_EQ(scr.flags, 0u);
    EXPECT_EQ(scr.defaultExtension, "scr");
    EXPECT_EQ(scr.fileName, "zone.scr");
    EXPECT_EQ(scr.folder, dir.path().string());
    EXPECT_EQ(scr.filters, (std::vector<FileFilter>{{"ICAD Script (*.scr)", {"*.scr"}},
                                                    {"All files (*)", {"*"}}}));
    const FileDialogRequest& obj = windowSystem.fileDialogs[2];
    EXPECT_FALSE(obj.open);
    EXPECT_EQ(obj.flags, 0u);
    EXPECT_EQ(obj.defaultExtension, "obj");
    EXPECT_EQ(obj.fileName, "zone.obj");
    EXPECT_EQ(obj.filters,
              (std::vector<FileFilter>{{"OBJ File (*.obj)", {"*.obj"}}, {"All files (*)", {"*"}}}));
    EXPECT_TRUE(windowSystem.messageBoxes.empty());
}

// A name of another kind gets the format's extension, as desktop programs do; an existing
// file is replaced only once the user says yes.
TEST_F(VeldmarkDlgTest, ExportAddsTheExtensionAndAsksBeforeReplacingAFile) {
    Import(Zone("zone.wld"));
    Export(IDC_EXPORT_SCR, (dir / "zone.txt").string());
    Export(IDC_EXPORT_OBJ, (dir / "zone.scr").string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_FALSE(std::filesystem::exists(dir / "zone.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "zone.scr"));
    EXPECT_THAT(test::ReadFileText(dir / "zone.txt.scr"), ::testing::StartsWith("3DFACE\n"));
    EXPECT_EQ(test::ReadFileText(dir / "zone.scr.obj"), TriangleObj(10));

    test::WriteFileBytes(dir / "kept.obj", {'o', 'l', 'd'});
    windowSystem.messageBoxAnswers = {IDNO};
    Export(IDC_EXPORT_OBJ, (dir / "kept").string());
    EXPECT_EQ(test::ReadFileText(dir / "kept.obj"), "old") << "the user said no";
    ASSERT_EQ(windowSystem.messageBoxes.size(), 1u);
    EXPECT_EQ(windowSystem.messageBoxes[0].text,
              "kept.obj already exists.\nDo you want to replace it?");
    EXPECT_EQ(windowSystem.messageBoxes[0].type, MB_YESNO | MB_ICONWARNING);
    windowSystem.messageBoxAnswers = {IDYES};
    Export(IDC_EXPORT_OBJ, (dir / "kept.obj").string());
    EXPECT_EQ(test::ReadFileText(dir / "kept.obj"), TriangleObj(10)) << "the user said yes";
    EXPECT_EQ(windowSystem.messageBoxes.size(), 2u);
}

// The bases 10 and 20 tell the zones apart: had the second import added to the first tree or kept
// it, the last export would hold coordinates of 10.
TEST_F(VeldmarkDlgTest, SecondImportReplacesTheFirstAndResetsTheStatus) {
    Import(Zone("first.wld", 10));
    Export(IDC_EXPORT_OBJ, (dir / "first.obj").string());
    EXPECT_EQ(Status(), "Verteces Saved = 3");

    Import(Zone("second.wld", 20));
    EXPECT_EQ(Status(), "Veldmark 1.1 ready!");
    // The counter goes back together with the text, so the two do not disagree between an import
    // and the next export.
    EXPECT_EQ(dialog.scene.verticesSaved, 0);
    Export(IDC_EXPORT_OBJ, (dir / "second.obj").string());
    EXPECT_EQ(test::ReadFileText(dir / "second.obj"), TriangleObj(20));
}

TEST_F(VeldmarkDlgTest, ImportWithoutBspTreeAfterOneWithLeavesNoTree) {
    Import(Zone("zone.wld"));
    ASSERT_TRUE(dialog.scene.treeBuilt);
    Import(ZoneWithoutTree("mesh.wld"));
    EXPECT_FALSE(dialog.scene.treeBuilt);
    EXPECT_EQ(dialog.scene.root, nullptr);
    EXPECT_EQ(dialog.scene.exportRoot, nullptr);
    EXPECT_TRUE(dialog.scene.nodeMap.empty());
    EXPECT_TRUE(windowSystem.messageBoxes.empty());

    ASSERT_TRUE(windowSystem.Click(dialog, IDC_EXPORT_SCR));
    EXPECT_THAT(Messages(), ElementsAre("Nothing to save: open a zone first."));
}

// A successful export comes first so that there is a count to preserve. The failing one must write
// no text, which the cleared list shows better than comparing the status line, as both exports
// would say 3.
TEST_F(VeldmarkDlgTest, ExportThatCannotOpenTheFileKeepsTheStatusLine) {
    Import(Zone("zone.wld"));
    Export(IDC_EXPORT_SCR, (dir / "zone.scr").string());
    ASSERT_EQ(Status(), "Verteces Saved = 3");
    windowSystem.texts.clear();

    // The folder "missing" does not exist. The message speaks of a file beside the target because
    // the export first writes there, and it is that step which fails.
    const std::string target = (dir / "missing" / "zone.obj").string();
    Export(IDC_EXPORT_OBJ, target);
    ASSERT_EQ(windowSystem.messageBoxes.size(), 1u);
    // The dialog's own message, then the target and the system's.
    EXPECT_EQ(windowSystem.messageBoxes[0].text,
              "Error opening the file!\ncannot create a file beside " + target +
                  ": No such file or directory");
    EXPECT_EQ(windowSystem.messageBoxes[0].owner, &dialog);
    EXPECT_EQ(windowSystem.messageBoxes[0].caption, "Error");
    EXPECT_TRUE(windowSystem.texts.empty());
    EXPECT_EQ(dialog.scene.verticesSaved, 3);
    // An export that fails to write is reported and the program goes on; only an exception that
    // escapes a command asks it to quit.
    EXPECT_TRUE(windowSystem.quitRequests.empty());
}

TEST_F(VeldmarkDlgTest, FailedWriteIsToldAndLeavesTheTargetAsItWas) {
    Import(Zone("zone.wld"));
    const auto target = dir / "zone.obj";
    test::WriteFileBytes(target, {'o', 'l', 'd'});

    {
        test::FileSizeLimit full(16);  // the export's text does not fit
        Export(IDC_EXPORT_OBJ, target.string());
    }

    // The target is there: the user is asked first, and says yes.
    ASSERT_EQ(windowSystem.messageBoxes.size(), 2u);
    EXPECT_EQ(windowSystem.messageBoxes[0].text,
              "zone.obj already exists.\nDo you want to replace it?");
    EXPECT_THAT(windowSystem.messageBoxes[1].text, HasSubstr("Error writing the file!\n"));
    EXPECT_THAT(windowSystem.messageBoxes[1].text, HasSubstr("File too large"));
    EXPECT_EQ(windowSystem.messageBoxes[1].owner, &dialog);
    EXPECT_EQ(windowSystem.messageBoxes[1].type, MB_ICONERROR);
    EXPECT_EQ(test::ReadFileText(target), "old");
    EXPECT_EQ(Status(), "Veldmark 1.1 ready!");
    EXPECT_EQ(dialog.scene.verticesSaved, 0);
}

// The mesh and the region lie before the cut and are read whole; the third fragment, the tree, is
// lost. The message therefore counts 2 fragments, and no tree is built although the loader kept
// what it had.
TEST_F(VeldmarkDlgTest, FailedLoadIsToldAfterTheBuild) {
    test::ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(10)));
    zone.Tree({test::Leaf(1)});
    std::vector<uint8_t> bytes = zone.wld.Build();
    bytes.resize(bytes.size() - 12);  // into the BSP tree's body, before the end marker
    const auto path = dir / "cut.wld";
    test::WriteFileBytes(path, bytes);

    Import(path.string());
    EXPECT_EQ(Status(), "Veldmark 1.1 ready!");
    // A reference into the scene, so it describes the latest load only; read it before importing
    // anything else.
    const LoadReport& report = dialog.scene.loadedFile.report();
    ASSERT_FALSE(report.ok);
    ASSERT_THAT(Messages(),
                ElementsAre("The file could not be read to its end: " + report.Describe() +
                            ".\n2 fragments were read before that."));
    EXPECT_EQ(windowSystem.messageBoxes[0].owner, nullptr);
    EXPECT_FALSE(dialog.scene.treeBuilt);
    EXPECT_TRUE(windowSystem.quitRequests.empty());
}

TEST_F(VeldmarkDlgTest, LoadThatEndsBeforeTheDeclaredCountIsToldAndStillBuilds) {
    test::ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(10)));
    zone.Tree({test::Leaf(1)});
    // The header claims 5 fragments while the builder wrote 3. The data itself is sound up to its
    // end marker, so report.ok stays true and the message comes from comparing the two counts, not
    // from a read error.
    zone.wld.DeclaredCount(5);
    Import(Write(zone.wld, "short.wld"));
    const LoadReport& report = dialog.scene.loadedFile.report();
    ASSERT_TRUE(report.ok);
    EXPECT_THAT(
        Messages(),
        ElementsAre("The file declares 5 fragments, but only 3 were read: " + report.reason + "."));
    // A wrong count alone does not stop the build, as the three fragments include the tree.
    EXPECT_TRUE(dialog.scene.treeBuilt);
}

TEST_F(VeldmarkDlgTest, BuildThatLeavesPartsOutIsTold) {
    test::ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(10)));
    // Node numbers start at 1, so the first node in the list is the one that Inner(1, 0) points
    // to.
    zone.Tree({test::Inner(1, 0), test::Leaf(1)});  // node 1 names itself as its front child
    Import(Write(zone.wld, "loop.wld"));
    const std::vector<std::string> problems = dialog.scene.buildReport().Problems();
    // The self-reference is reported once and not followed again, so the build comes to an end.
    // What could be built stays usable, and treeBuilt remains true.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(Messages(),
                ElementsAre("The scene tree leaves parts of the file out:\n" + problems[0]));
    EXPECT_TRUE(dialog.scene.treeBuilt);
}

// FailFile makes the file dialog throw. The command catches everything at its outer edge, shows
// its own text and requests quit code 1, and the click still counts as handled. The request does
// not stop a dialog that runs outside a modal loop, so the same window can go on to import a zone
// and fail a second time in an export.
TEST_F(VeldmarkDlgTest, ExceptionInACommandEndsTheApplicationWithStatusOne) {
    windowSystem.FailFile();
    ASSERT_TRUE(windowSystem.Click(dialog, IDC_IMPORT));
    EXPECT_THAT(Messages(), ElementsAre("Couldnt find / open file"));
    EXPECT_THAT(windowSystem.quitRequests, ElementsAre(1));

    Import(Zone("zone.wld"));
    windowSystem.FailFile();
    ASSERT_TRUE(windowSystem.Click(dialog, IDC_EXPORT_OBJ));
    EXPECT_THAT(Messages(),
                ElementsAre("Couldnt find / open file", "Couldnt open file for writing."));
    EXPECT_THAT(windowSystem.quitRequests, ElementsAre(1, 1));
    EXPECT_EQ(windowSystem.quitCode(), 1);
}

// The Quit button clears the loaded file and the tree before it ends the dialog, and it asks for
// code 0 itself. Compare the close box below, which makes no quit request.
TEST_F(VeldmarkDlgTest, QuitReleasesTheTreeAndEndsWithStatusZero) {
    Import(Zone("zone.wld"));
    ASSERT_TRUE(windowSystem.Click(dialog, IDOK));
    EXPECT_EQ(dialog.scene.loadedFile.entryCount(), 0u);
    EXPECT_EQ(dialog.scene.root, nullptr);
    EXPECT_EQ(dialog.scene.exportRoot, nullptr);
    EXPECT_TRUE(dialog.scene.nodeMap.empty());
    EXPECT_THAT(windowSystem.quitRequests, ElementsAre(0));
    EXPECT_EQ(dialog.endResult(), IDOK);
}

TEST_F(VeldmarkDlgTest, QuitWithoutTreeReleasesNothing) {
    Import(ZoneWithoutTree("mesh.wld"));
    ASSERT_TRUE(windowSystem.Click(dialog, IDOK));
    // The release depends on a tree having been built, so the loaded entries are still there after
    // Quit. The count is 2 although the read line gives 1 fragment for such a file: entries are
    // counted one higher than fragments.
    EXPECT_EQ(dialog.scene.loadedFile.entryCount(), 2u);
    EXPECT_THAT(windowSystem.quitRequests, ElementsAre(0));
    EXPECT_EQ(dialog.endResult(), IDOK);
}

// Escape would normally act as Cancel. With that button disabled it only beeps, so the window
// cannot be dismissed by accident from the keyboard.
TEST_F(VeldmarkDlgTest, EscapeBeepsWhileTheCancelButtonIsDisabled) {
    dialog.CancelFromKeyboard();
    EXPECT_EQ(windowSystem.beeps, 1);
    EXPECT_FALSE(dialog.endResult());
    EXPECT_TRUE(windowSystem.quitRequests.empty());
}

// Closing by the system menu must work even though the Cancel button is disabled: it ends the
// dialog with IDCANCEL directly and does not go through the button, hence no beep.
TEST_F(VeldmarkDlgTest, CloseBoxClosesTheWindow) {
    dialog.OnSysCommand(SC_CLOSE);
    EXPECT_EQ(windowSystem.beeps, 0);
    EXPECT_EQ(dialog.endResult(), IDCANCEL);
    EXPECT_TRUE(windowSystem.quitRequests.empty()) << "the program ends with status 0";
}

// The dialog does not handle this command itself and passes it on; the beep is the sign that the
// application received it.
TEST_F(VeldmarkDlgTest, HelpCommandGoesToTheApplication) {
    dialog.OnCmdMsg(ID_HELP);
    EXPECT_EQ(windowSystem.beeps, 1);
    EXPECT_FALSE(dialog.endResult());
}

TEST_F(VeldmarkDlgTest, SystemCommands16To31OpenTheAboutBox) {
    int shown = 0;
    windowSystem.WhileModal(IDD_ABOUTBOX, [&](CDialog& about) {
        ++shown;
        EXPECT_EQ(about.GetWindowText(), "About Veldmark");
        EXPECT_EQ(about.GetParent(), &dialog);
        ASSERT_EQ(about.controls().size(), 4u);
        EXPECT_EQ(about.controls()[0]->GetIcon(true), dialog.icon);
        EXPECT_EQ(about.controls()[1]->GetWindowText(), "Veldmark Version 1.1");
        EXPECT_EQ(about.controls()[3]->GetWindowText(), "OK");
        EXPECT_TRUE(windowSystem.Click(about, IDOK));
        EXPECT_EQ(about.endResult(), IDOK);
    });
    for (uint32_t id = 16; id <= 31; ++id) {
        dialog.OnSysCommand(id);
    }
    EXPECT_EQ(shown, 16);
    EXPECT_EQ(windowSystem.modalDialogs, std::vector<uint32_t>(16, IDD_ABOUTBOX));
    EXPECT_TRUE(windowSystem.systemCommands.empty());

    // Others go to the default processing.
    dialog.OnSysCommand(32);
    dialog.OnSysCommand(SC_MOVE);
    dialog.OnSysCommand(SC_MINIMIZE | 0x3);
    EXPECT_EQ(shown, 16);
    EXPECT_THAT(windowSystem.systemCommands, ElementsAre(32u, SC_MOVE, SC_MINIMIZE));

    // The about box changed nothing in the window.
    EXPECT_EQ(dialog.GetWindowText(), "Veldmark 1.1");
    EXPECT_EQ(Status(), "Veldmark 1.1 ready!");
    EXPECT_FALSE(dialog.scene.treeBuilt);
    EXPECT_TRUE(windowSystem.texts.empty());
    EXPECT_TRUE(windowSystem.messageBoxes.empty());
}

TEST_F(VeldmarkDlgTest, MinimisedWindowDrawsItsIconCentred) {
    // While the window is not minimised the dialog draws nothing of its own and leaves painting to
    // the default.
    dialog.OnPaint();
    EXPECT_THAT(windowSystem.painting, ElementsAre("default"));

    windowSystem.painting.clear();
    windowSystem.SetIconic(true);
    // With a 32-pixel icon a 36-pixel client area leaves 4 pixels, 2 on each side, which gives the
    // position 2,2. The background has to be erased first or it would cover the icon.
    windowSystem.SetClientSize({36, 36});
    dialog.OnPaint();
    EXPECT_THAT(windowSystem.painting, ElementsAre("erase icon background", "icon 2,2"));

    EXPECT_EQ(dialog.OnQueryDragIcon(), dialog.icon);
}

TEST_F(VeldmarkDlgTest, TitleAndReadLineNameWhatIsOpen) {
    EXPECT_EQ(dialog.ReadLine(), "");
    Import(Zone("first.wld"));
    EXPECT_EQ(dialog.GetWindowText(), "first.wld - Veldmark 1.1");
    EXPECT_EQ(dialog.openFile(), dir / "first.wld");
    EXPECT_EQ(dialog.ReadLine(), "Read 3 fragments, 1 triangle, 0 textures");

    Import(ZoneWithoutTree("mesh.wld"));
    EXPECT_EQ(dialog.GetWindowText(), "mesh.wld - Veldmark 1.1");
    EXPECT_EQ(dialog.ReadLine(), "Read 1 fragment, no BSP tree, 0 textures");
}

// A file of which nothing can be read is named with what is wrong with it, in the words of the
// case; the window then holds nothing, under its own title.
TEST_F(VeldmarkDlgTest, ImportOfWhatCannotBeReadSaysWhyAndHoldsNothing) {
    const auto notWld = dir / "text.wld";
    test::WriteFileBytes(notWld, std::vector<uint8_t>(64, 'x'));
    const auto empty = dir / "empty.wld";
    test::WriteFileBytes(empty, {});
    test::ZoneFixture zone;
    zone.Triangle(10);
    std::vector<uint8_t> otherVersion = zone.wld.Build();
    otherVersion[6] = 0x02;  // the version word, 0x00015500, at offset 4
    test::WriteFileBytes(dir / "v2.wld", otherVersion);
    const auto large = Zone("large.wld");
    const std::string missing = (dir / "missing.wld").string();
    struct Case {
        std::string path;
        std::string message;
        std::optional<uint64_t> maxFileBytes;
    };
    const Case cases[] = {
        {notWld.string(), notWld.string() + " is not a WLD file or zone archive.", {}},
        {empty.string(), empty.string() + " is not a WLD file or zone archive.", {}},
        {missing, missing + " cannot be opened: No such file or directory", {}},
        {(dir / "v2.wld").string(),
         (dir / "v2.wld").string() +
             " is a WLD file of another version: unsupported WLD version 0x00025500 (expected "
             "0x00015500).",
         {}},
        {large,
         large + " is too large to read: the file is " +
             std::to_string(std::filesystem::file_size(large)) +
             " bytes, larger than the limit of 40 bytes.",
         40},
    };
    for (const Case& c : cases) {
        Import(Zone("good.wld"));
        ASSERT_TRUE(dialog.scene.treeBuilt);
        windowSystem.messageBoxes.clear();
        dialog.loadOptions.maxFileBytes = c.maxFileBytes.value_or(LoadOptions{}.maxFileBytes);
        dialog.OpenZone(c.path);
        dialog.loadOptions = {};
        EXPECT_THAT(Messages(), ElementsAre(c.message)) << c.path;
        EXPECT_EQ(dialog.GetWindowText(), "Veldmark 1.1") << c.path;
        EXPECT_EQ(dialog.openFile(), "") << c.path;
        EXPECT_EQ(dialog.ReadLine(), "") << c.path;
        EXPECT_FALSE(dialog.scene.treeBuilt) << c.path;
        EXPECT_TRUE(windowSystem.quitRequests.empty()) << c.path;
    }
}

// What the dialog tells its desktop and asks of it.
class RecordingDesktop : public Desktop {
public:
    void WindowMade(CVeldmarkDlg& window) override { made = &window; }
    void ZoneRead(const Scene&, const ZoneModel&) override { ++read; }
    void ZoneOpened(const std::filesystem::path& file, const Scene& scene,
                    const ZoneModel&) override {
        opened.push_back(file.string() + (scene.treeBuilt ? " with a tree" : " without a tree"));
    }
    std::string DialogFolder() const override { return folder; }
    void FileChosen(const std::filesystem::path& file) override { chosen.push_back(file.string()); }
    bool RunInBackground(const std::string& what,
                         const std::function<void(WorkProgress&)>& work) override {
        works.push_back(what);
        SilentProgress progress;
        if (cancel) {
            progress.Cancel();
        }
        work(progress);
        return !cancel;
    }

    CVeldmarkDlg* made = nullptr;
    std::string folder = "/start/here";
    std::vector<std::string> opened;
    std::vector<std::string> chosen;
    std::vector<std::string> works;
    bool cancel = false;  // the user cancels every work
    int read = 0;
};

TEST_F(VeldmarkDlgTest, FileDialogsStartInTheDesktopsFolderAndTellItWhatWasChosen) {
    RecordingDesktop desktop;
    CVeldmarkDlg window;
    window.desktop = &desktop;
    ASSERT_TRUE(window.Create(CVeldmarkDlg::IDD));
    EXPECT_EQ(desktop.made, &window);

    const std::string zone = Zone("zone.wld");
    windowSystem.AnswerFile(zone);
    ASSERT_TRUE(windowSystem.Click(window, IDC_IMPORT));
    windowSystem.CancelFile();
    ASSERT_TRUE(windowSystem.Click(window, IDC_EXPORT_OBJ));
    test::WriteFileBytes(dir / "zone.txt", {});
    windowSystem.AnswerFile((dir / "zone.txt").string());
    ASSERT_TRUE(windowSystem.Click(window, IDC_IMPORT));
    window.OpenZone(dir / "missing.wld");

    // The open dialogs start in the desktop's folder, the save dialog in the zone's.
    ASSERT_EQ(windowSystem.fileDialogs.size(), 3u);
    EXPECT_EQ(windowSystem.fileDialogs[0].folder, "/start/here");
    EXPECT_EQ(windowSystem.fileDialogs[1].folder, dir.path().string());
    EXPECT_EQ(windowSystem.fileDialogs[2].folder, "/start/here");
    // A cancelled dialog chose nothing. Each open ran as the desktop's work.
    EXPECT_THAT(desktop.chosen, ElementsAre(zone, (dir / "zone.txt").string()));
    EXPECT_THAT(desktop.opened,
                ElementsAre(zone + " with a tree", (dir / "zone.txt").string() + " without a tree",
                            (dir / "missing.wld").string() + " without a tree"));
    EXPECT_THAT(desktop.works,
                ElementsAre("Opening zone.wld", "Opening zone.txt", "Opening missing.wld"));

    // A load that the user cancels leaves nothing open, and says so.
    desktop.cancel = true;
    window.OpenZone(zone);
    EXPECT_EQ(window.openFile(), "");
    EXPECT_FALSE(window.scene.treeBuilt);
    EXPECT_EQ(window.GetDlgItem(IDC_STATUS)->GetWindowText(), "Opening zone.wld cancelled");
    EXPECT_EQ(desktop.opened.back(), zone + " without a tree");
}

// The sample zone's archive: the zone's WLD entry, and its bitmaps for the model.
TEST_F(VeldmarkDlgTest, ZoneArchiveOpensWithItsTexturesAndExportsToGltf) {
    const std::string archive = test::SourcePath("examples/sample.s3d").string();
    Import(archive);
    EXPECT_TRUE(windowSystem.messageBoxes.empty());
    ASSERT_TRUE(dialog.scene.treeBuilt);
    EXPECT_EQ(dialog.GetWindowText(), "sample.s3d - Veldmark 1.1");
    const size_t textures = dialog.model().textures.size();
    ASSERT_GT(textures, 0u);
    EXPECT_EQ(dialog.ReadLine(),
              "Read 60 fragments, 318 triangles, " + std::to_string(textures) + " textures");

    // The same zone as a bare WLD file has no bitmaps beside it here.
    Import(test::SourcePath("examples/sample.wld").string());
    EXPECT_EQ(dialog.ReadLine(), "Read 60 fragments, 318 triangles, 0 textures");
    EXPECT_FALSE(dialog.model().empty());
    Import(archive);

    windowSystem.AnswerFile((dir / "zone").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    const std::string glb = test::ReadFileText(dir / "zone.glb");
    ASSERT_GE(glb.size(), 12u);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_THAT(Status(), ::testing::StartsWith("Triangles Saved = "));
    const FileDialogRequest& request = windowSystem.fileDialogs.back();
    EXPECT_EQ(request.defaultExtension, "glb");
    EXPECT_EQ(request.fileName, "sample.glb") << "the zone's name";
    EXPECT_EQ(request.folder, std::filesystem::path(archive).parent_path().string())
        << "in the zone's folder";
    EXPECT_EQ(request.filters,
              (std::vector<FileFilter>{{"glTF (*.glb *.gltf)", {"*.glb", "*.gltf"}},
                                       {"All files (*)", {"*"}}}));

    // A .gltf comes with its files; another name gets the .glb extension; a target that cannot
    // be made is named.
    windowSystem.AnswerFile((dir / "zone.GLTF").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    EXPECT_TRUE(std::filesystem::exists(dir / "zone.GLTF"));
    EXPECT_TRUE(std::filesystem::exists(dir / "zone.bin"));
    windowSystem.AnswerFile((dir / "zone.obj").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    const std::string missing = (dir / "missing" / "zone.glb").string();
    windowSystem.AnswerFile(missing);
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], ::testing::StartsWith("Error opening the file!\n"));
    EXPECT_THAT(Messages()[0], HasSubstr(missing));
    EXPECT_FALSE(std::filesystem::exists(dir / "zone.obj"));
    EXPECT_EQ(test::ReadFileText(dir / "zone.obj.glb"), glb);
    EXPECT_EQ(dialog.encodedTextures().encoded(), textures)
        << "the exports of one open zone take the textures of one encoding";

    // A zone opened again is encoded again, to the same bytes.
    Import(archive);
    EXPECT_EQ(dialog.encodedTextures().encoded(), textures);
    windowSystem.AnswerFile((dir / "again.glb").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    EXPECT_EQ(test::ReadFileText(dir / "again.glb"), glb);
    EXPECT_EQ(dialog.encodedTextures().encoded(), 2 * textures);
}

TEST_F(VeldmarkDlgTest, GltfExportBeforeImportSaysNothingToSave) {
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_CHARACTERS));
    // A zone without characters has none to export either.
    Import(Zone("zone.wld"));
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_CHARACTERS));
    EXPECT_EQ(windowSystem.fileDialogs.size(), 1u) << "the import's alone";
    const std::string none =
        "Nothing to save: open a file of characters, or a zone with its character archive beside "
        "it.";
    EXPECT_THAT(Messages(), ElementsAre("Nothing to save: open a zone first.", none, none));
}

// A damaged archive is named with its entry and the place of the damage, in its own words.
TEST_F(VeldmarkDlgTest, DamagedArchiveIsToldInItsWords) {
    std::vector<uint8_t> bytes;
    {
        const std::string text = test::ReadFileText(test::SourcePath("examples/sample.s3d"));
        bytes.assign(text.begin(), text.end());
    }
    bytes.resize(bytes.size() / 2);
    const auto cut = dir / "cut.s3d";
    test::WriteFileBytes(cut, bytes);
    dialog.OpenZone(cut);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], ::testing::StartsWith(cut.string() + ": "));
    EXPECT_EQ(dialog.openFile(), "");
    EXPECT_EQ(dialog.GetWindowText(), "Veldmark 1.1");
    EXPECT_FALSE(dialog.scene.treeBuilt);
}

// Bytes after a file's records harm nothing that is read: a note tells of them, with the words
// and the place that the command line's warning gives, and no message box interrupts.
TEST_F(VeldmarkDlgTest, BytesAfterTheRecordsAreANote) {
    const std::filesystem::path path = Zone("zone.wld");
    std::string bytes = test::ReadFileText(path);
    const size_t end = bytes.size();
    bytes += "abc";
    test::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Import(path.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_TRUE(dialog.scene.treeBuilt);
    EXPECT_THAT(dialog.notes(),
                ::testing::Contains(HasSubstr(", the last record read: 3 bytes at offset " +
                                              std::to_string(end) + " follow the end marker")));
}

// The zone archive with its objects and lights, found as the command line finds them: the
// read line counts them, and nothing is told.
TEST_F(VeldmarkDlgTest, ZoneOpensWithTheObjectsAndLightsBesideIt) {
    const test::Village village(dir.path());
    Import(village.zone.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_THAT(dialog.notes(), ElementsAre());
    const size_t textures = dialog.model().textures.size();
    EXPECT_EQ(dialog.ReadLine(), "Read 60 fragments, 318 triangles, " + std::to_string(textures) +
                                     " textures, 3 objects, 1 light");
    ASSERT_EQ(dialog.model().objectModels.size(), 2u);
    EXPECT_EQ(dialog.model().objectModels[0].name, "CRATE_ACTORDEF");
    EXPECT_EQ(dialog.model().placements[1].heading, 90.0f);
    EXPECT_EQ(dialog.model().lights.size(), 1u);
    EXPECT_GT(textures, 7u) << "the crate's bitmap, from the object archive";

    // The same zone without its object archive: the objects are left out, and a note says why.
    std::filesystem::remove(village.models);
    Import(village.zone.string());
    EXPECT_THAT(Messages(), ElementsAre()) << "nothing in a message box";
    EXPECT_EQ(dialog.ReadLine(), "Read 60 fragments, 318 triangles, 8 textures, 1 light");
    EXPECT_THAT(
        dialog.notes(),
        ElementsAre(::testing::StartsWith("no village_obj.s3d beside it: the objects that " +
                                          village.zone.string() + ":objects.wld places")));

    // Named, the models are taken from anywhere, as --object-models takes them.
    test::TempDir elsewhere;
    test::Village moved(elsewhere.path());
    dialog.companions.models = moved.models.string();
    Import(village.zone.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_THAT(dialog.ReadLine(), ::testing::EndsWith(", 3 objects, 1 light"));
    dialog.companions.noLights = true;
    Import(village.zone.string());
    EXPECT_THAT(dialog.ReadLine(), ::testing::EndsWith(" textures, 3 objects"));
}

// The window's export options are the command line's: for the same choices both write the same
// bytes, in every file of the export (the .obj with its .mtl and pictures, the .gltf with its
// .bin and pictures, the .glb, the .dxf).
TEST_F(VeldmarkDlgTest, ExportOptionsWriteWhatTheCommandLineWritesForTheSameChoices) {
    test::Village village(dir.path());
    // And a table that leans, and a crate parked far below the zone.
    village.objects.Place("TABLE", {-12, 12, 0}, {0, 64, 0});
    village.objects.Place("CRATE", {0, 0, -100000});
    village.WriteZone(village.objects.placements.Build());
    test::TempDir elsewhere;
    const test::Village moved(elsewhere.path());
    struct Case {
        const char* name;
        std::vector<std::string> flags;  // the command line's
        void (*choose)(CVeldmarkDlg&, const test::Village&);
        // The exports that the command line takes the flags with.
        enum Takes { kAll, kModel, kDrawing } takes = kAll;
    };
    const Case cases[] = {
        {"as it opens", {}, [](CVeldmarkDlg&, const test::Village&) {}},
        {"invisible surfaces",
         {"--invisible"},
         [](CVeldmarkDlg& d, const test::Village&) { d.exportOptions.invisible = true; },
         Case::kModel},
        {"collision mesh",
         {"--collision"},
         [](CVeldmarkDlg& d, const test::Village&) { d.exportOptions.collision = true; },
         Case::kModel},
        {"no objects",
         {"--no-objects"},
         [](CVeldmarkDlg& d, const test::Village&) { d.companions.noObjects = true; }},
        {"no lights",
         {"--no-lights"},
         [](CVeldmarkDlg& d, const test::Village&) { d.companions.noLights = true; }},
        {"parked objects kept",
         {"--keep-parked"},
         [](CVeldmarkDlg& d, const test::Village&) { d.exportOptions.keepParked = true; }},
        {"polyface meshes",
         {"--dxf-faces", "polyface"},
         [](CVeldmarkDlg& d, const test::Village&) { d.exportOptions.polyface = true; },
         Case::kDrawing},
        {"leaning objects exploded",
         {"--explode-leaning"},
         [](CVeldmarkDlg& d, const test::Village&) { d.exportOptions.explodeLeaning = true; },
         Case::kDrawing},
        {"models named",
         {"--object-models", moved.models.string()},
         [](CVeldmarkDlg& d, const test::Village& m) { d.companions.models = m.models.string(); }},
    };
    struct Format {
        int command;
        const char* extension;
        std::vector<std::string> flags;
        std::vector<std::string> files;  // written beside the named one
    };
    const Format formats[] = {
        {IDC_EXPORT_TEXTURED_OBJ, "obj", {"--textured"}, {".mtl"}},
        {IDC_EXPORT_GLTF, "glb", {}, {}},
        {IDC_EXPORT_GLTF, "gltf", {}, {".bin"}},
        {IDC_EXPORT_DXF, "dxf", {}, {}},
    };
    // Of each case, what the window wrote: the GLB, or the drawing for the DXF's options.
    std::vector<std::string> written;
    for (const Case& c : cases) {
        CVeldmarkDlg window;
        ASSERT_TRUE(window.Create(CVeldmarkDlg::IDD));
        c.choose(window, moved);
        windowSystem.AnswerFile(village.zone.string());
        ASSERT_TRUE(windowSystem.Click(window, IDC_IMPORT));
        for (const Format& f : formats) {
            if ((c.takes == Case::kDrawing) != (f.command == IDC_EXPORT_DXF) &&
                c.takes != Case::kAll) {
                continue;
            }
            const std::string stem =
                std::string("case") + std::to_string(&c - cases) + "_" + f.extension;
            const std::filesystem::path byWindow = dir / "window" / (stem + "." + f.extension);
            const std::filesystem::path byCli = dir / "cli" / (stem + "." + f.extension);
            std::filesystem::create_directories(byWindow.parent_path());
            std::filesystem::create_directories(byCli.parent_path());
            windowSystem.AnswerFile(byWindow.string());
            ASSERT_TRUE(window.OnCmdMsg(static_cast<uint32_t>(f.command)));
            std::vector<std::string> words = {"export", village.zone.string(), byCli.string()};
            words.insert(words.end(), f.flags.begin(), f.flags.end());
            words.insert(words.end(), c.flags.begin(), c.flags.end());
            std::ostringstream out, err;
            ASSERT_EQ(test::RunCli(words, out, err), 0) << c.name << ": " << err.str();
            ASSERT_TRUE(std::filesystem::exists(byWindow)) << c.name << " " << f.extension;
            if (std::string(f.extension) == (c.takes == Case::kDrawing ? "dxf" : "glb")) {
                written.push_back(test::ReadFileText(byWindow));
            }
            EXPECT_EQ(test::ReadFileText(byWindow), test::ReadFileText(byCli))
                << c.name << " " << f.extension;
            for (const std::string& beside : f.files) {
                std::filesystem::path a = byWindow, b = byCli;
                a.replace_extension(beside);
                b.replace_extension(beside);
                EXPECT_EQ(test::ReadFileText(a), test::ReadFileText(b)) << c.name << " " << beside;
            }
            // The pictures, by name.
            for (const auto& entry : std::filesystem::directory_iterator(byCli.parent_path())) {
                const std::string name = entry.path().filename().string();
                if (name.ends_with(".png")) {
                    EXPECT_EQ(test::ReadFileText(entry.path()),
                              test::ReadFileText(byWindow.parent_path() / name))
                        << c.name << " " << name;
                }
            }
        }
        // The three exports took the PNG files of one encoding, and their bytes are the command
        // line's (above).
        ASSERT_GT(window.model().textures.size(), 0u) << c.name;
        if (c.takes != Case::kDrawing) {
            EXPECT_EQ(window.encodedTextures().encoded(), window.model().textures.size()) << c.name;
        }
        window.DestroyWindow();
    }
    // Each choice but the last changes the file: the options reach the writers. The drawings
    // are compared with the first case's, which is written last of its exports.
    ASSERT_EQ(written.size(), std::size(cases));
    const std::string drawing = test::ReadFileText(dir / "window" / "case0_dxf.dxf");
    for (size_t i = 1; i + 1 < written.size(); ++i) {
        EXPECT_NE(written[i], cases[i].takes == Case::kDrawing ? drawing : written[0])
            << cases[i].name;
    }
    EXPECT_EQ(written.back(), written[0])
        << "a copy of the object archive elsewhere holds the same";
}

// The window leaves out the objects that the zone parks far below it, and says so, unless told
// to keep them, as the command line's --keep-parked.
TEST_F(VeldmarkDlgTest, ParkedObjectsAreANoteUnlessKept) {
    test::Village village(dir.path());
    village.objects.Place("CRATE", {0, 0, -100000});
    village.objects.Place("TABLE", {0, 0, -90000});
    village.WriteZone(village.objects.placements.Build());
    Import(village.zone.string());
    EXPECT_THAT(dialog.ReadLine(), ::testing::EndsWith(", 3 objects, 1 light"));
    EXPECT_THAT(
        dialog.notes(),
        ElementsAre("2 objects parked below the zone left out (Parked objects keeps them)"));
    dialog.exportOptions.keepParked = true;
    Import(village.zone.string());
    EXPECT_THAT(dialog.ReadLine(), ::testing::EndsWith(", 5 objects, 1 light"));
    EXPECT_THAT(dialog.notes(), ElementsAre());
    EXPECT_THAT(Messages(), ElementsAre());
}

// Export to glTF of a file of characters writes what the command line's export of it writes:
// all its models (the skinned ones with those made of meshes alone), or the one chosen, as GLB
// and as .gltf, with a lending pair, and split into a file a model.
TEST_F(VeldmarkDlgTest, ExportOfCharactersWritesWhatTheCommandLineWrites) {
    VELDMARK_CORPUS_FILE(characters, "characters.wld");
    Import(characters.string());
    ASSERT_GE(dialog.characters().models.size(), 2u);
    const std::string chosen = dialog.characters().models[1].code;
    struct Case {
        const char* name;
        std::string model;  // the window's choice and the command line's --model
        const char* extension;
        std::vector<std::string> lent = {};  // --animation-source
        bool split = false;
    };
    const Case cases[] = {
        {"all", "", "glb"},
        {"one", chosen, "glb"},
        {"one_text", chosen, "gltf"},
        {"lent", "", "glb", {"BRM=ORC"}},  // BRM has no animations of its own here
        {"split", "", "glb", {}, true},
    };
    std::vector<std::string> glbs;
    for (const Case& c : cases) {
        const std::string name = c.split ? c.name : std::string(c.name) + "." + c.extension;
        const std::filesystem::path byWindow = dir / "window" / name;
        const std::filesystem::path byCli = dir / "cli" / name;
        std::filesystem::create_directories(c.split ? byWindow : byWindow.parent_path());
        std::filesystem::create_directories(c.split ? byCli : byCli.parent_path());
        dialog.exportOptions.model = c.model;
        dialog.exportOptions.animationSources = c.lent;
        dialog.exportOptions.split = c.split;
        windowSystem.AnswerFile(byWindow.string());
        ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
        EXPECT_THAT(Messages(), ElementsAre()) << c.name;
        std::vector<std::string> words = {"export"};
        if (!c.model.empty()) {
            words.insert(words.end(), {"--model", c.model});
        }
        for (const std::string& pair : c.lent) {
            words.insert(words.end(), {"--animation-source", pair});
        }
        if (c.split) {
            words.insert(words.end(),
                         {"--split", "--out-dir", byCli.string(), characters.string()});
        } else {
            words.insert(words.end(), {characters.string(), byCli.string()});
        }
        std::ostringstream out, err;
        ASSERT_EQ(test::RunCli(words, out, err), 0) << c.name << ": " << err.str();
        if (c.split) {
            size_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(byCli)) {
                EXPECT_EQ(test::ReadFileText(byWindow / entry.path().filename()),
                          test::ReadFileText(entry.path()))
                    << entry.path().filename();
                ++files;
            }
            EXPECT_EQ(files, dialog.characters().models.size()) << "a file a model";
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(byWindow),
                                    std::filesystem::directory_iterator()),
                      static_cast<std::ptrdiff_t>(files));
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(byWindow)) << c.name;
        const std::string written = test::ReadFileText(byWindow);
        EXPECT_EQ(written, test::ReadFileText(byCli)) << c.name;
        if (std::string(c.extension) == "gltf") {
            std::filesystem::path a = byWindow, b = byCli;
            a.replace_extension(".bin");
            b.replace_extension(".bin");
            EXPECT_EQ(test::ReadFileText(a), test::ReadFileText(b)) << c.name;
        } else {
            glbs.push_back(written);
        }
    }
    // The choices reach the writer: one model is a smaller file than all of them, and a model
    // that borrows animations a larger one.
    ASSERT_EQ(glbs.size(), 3u);
    EXPECT_LT(glbs[1].size(), glbs[0].size());
    EXPECT_GT(glbs[2].size(), glbs[0].size());
}

std::vector<std::string> CodesOf(const CharacterSet& set) {
    std::vector<std::string> codes;
    for (const CharacterModel& model : set.models) {
        codes.push_back(model.code);
    }
    return codes;
}

// The zone's character archive beside it is read with the zone: its models are the window's
// characters, and the zone stays what is open and what Export to glTF writes.
TEST_F(VeldmarkDlgTest, TheCharactersOfTheZonesArchiveBesideItComeWithTheZone) {
    const test::Village village(dir.path());
    Import(village.zone.string());
    EXPECT_TRUE(dialog.characters().empty());
    windowSystem.AnswerFile((dir / "alone.glb").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    const std::string alone = test::ReadFileText(dir / "alone.glb");
    ASSERT_FALSE(alone.empty());

    const std::filesystem::path chr = test::WriteCharacterArchive(dir.path(), "village");
    Import(village.zone.string());
    EXPECT_THAT(Messages(), ElementsAre());
    // What the characters' build says is a note, naming the archive.
    EXPECT_THAT(dialog.notes(),
                ElementsAre(chr.string() + ":village_chr.wld: fragment 34 (type 0x14) at offset "
                                           "1873: no track animates GOL, of its own or of a "
                                           "lender (Animation files..., Lend animations)"));
    EXPECT_TRUE(dialog.charactersBesideZone());
    EXPECT_THAT(CodesOf(dialog.characters()), ElementsAre("ORC", "GOL", "BOX"));
    EXPECT_EQ(dialog.characters().models[0].animations.size(), 2u);
    EXPECT_EQ(dialog.characters().textures.size(), 3u) << "from the character archive";
    EXPECT_THAT(dialog.ReadLine(), ::testing::EndsWith(", 3 objects, 1 light"));
    windowSystem.AnswerFile((dir / "with.glb").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    EXPECT_EQ(test::ReadFileText(dir / "with.glb"), alone) << "the zone, without the characters";

    // A character archive that gives no WLD: the zone opens, and the archive is named.
    test::CharacterFileFixture characters;
    characters.Model("ORC", true);
    test::WriteFileBytes(chr, ArchiveWriter().Add("other.wld", characters.Build()).Build());
    Import(village.zone.string());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0],
                ::testing::StartsWith("The zone's character archive could not all be read:\n" +
                                      chr.string()));
    EXPECT_TRUE(dialog.characters().empty());
    EXPECT_FALSE(dialog.charactersBesideZone());
    EXPECT_THAT(dialog.ReadLine(), ::testing::EndsWith(", 3 objects, 1 light"));

    // An archive of models made of meshes alone is a file of models: a note says so.
    windowSystem.messageBoxes.clear();
    test::CharacterFileFixture statics;
    statics.Static("BOAT");
    test::WriteFileBytes(chr, ArchiveWriter().Add("village_chr.wld", statics.Build()).Build());
    Import(village.zone.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_TRUE(dialog.characters().empty());
    EXPECT_THAT(dialog.notes(),
                ElementsAre("village_chr.s3d beside the zone holds no characters with skeletons, "
                            "1 model made of meshes alone (open it to see them)"));
}

// The real character archive of another zone holds one boat without a skeleton: beside a zone
// of its name it is a note, and opened itself it is drawn as a file of models.
TEST_F(VeldmarkDlgTest, ARealCharacterArchiveWithoutSkeletonsIsANote) {
    VELDMARK_CORPUS_FILE(boat, "butcher2_chr.s3d");
    const std::filesystem::path zone = dir / "butcher2.s3d";
    ArchiveWriter archive;
    for (SampleBitmap& bitmap : SampleBitmaps()) {
        archive.Add(std::move(bitmap.name), std::move(bitmap.bytes));
    }
    test::WriteFileBytes(zone, archive.Add("butcher2.wld", MakeSampleZone()).Build());
    std::filesystem::create_symlink(boat, dir / "butcher2_chr.s3d");  // beside it, not a copy
    Import(zone.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_TRUE(dialog.scene.treeBuilt);
    EXPECT_TRUE(dialog.characters().empty());
    EXPECT_THAT(dialog.notes(),
                ElementsAre("butcher2_chr.s3d beside the zone holds no characters with skeletons, "
                            "1 model made of meshes alone (open it to see them)"));
    Import(boat.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_TRUE(dialog.characters().empty());
    EXPECT_EQ(dialog.model().objectModels.size(), 1u);
}

// The characters' export options are the command line's: the model, the split into a folder,
// the files of more animations and the lending pairs write the same bytes in every file, for a
// file of characters (Export to glTF) and for the character archive beside a zone (Export
// Characters).
TEST_F(VeldmarkDlgTest, CharacterExportOptionsWriteWhatTheCommandLineWrites) {
    const test::Village village(dir.path());
    const std::filesystem::path chr = test::WriteCharacterArchive(dir.path(), "village");
    test::CharacterFileFixture more;
    more.Model("GOL", true);  // tracks for the GOL of the archive, which has none of its own
    const std::filesystem::path other = dir / "other.wld";
    more.wld.WriteTo(other);
    struct Case {
        const char* name;
        std::vector<std::string> flags;  // the command line's
        void (*choose)(WindowExportOptions&, const std::string& other);
    };
    const Case cases[] = {
        {"all", {}, [](WindowExportOptions&, const std::string&) {}},
        {"one model",
         {"--model", "ORC"},
         [](WindowExportOptions& o, const std::string&) { o.model = "ORC"; }},
        {"animation file",
         {"--animations", other.string()},
         [](WindowExportOptions& o, const std::string& file) { o.animationFiles = {file}; }},
        {"lending pair",
         {"--animation-source", "gol=ORC"},
         [](WindowExportOptions& o, const std::string&) { o.animationSources = {"gol=ORC"}; }},
        {"split", {"--split"}, [](WindowExportOptions& o, const std::string&) { o.split = true; }},
        {"split, lent",
         {"--split", "--animation-source", "GOL=ORC"},
         [](WindowExportOptions& o, const std::string&) {
             o.split = true;
             o.animationSources = {"GOL=ORC"};
         }},
    };
    struct Source {
        const char* name;
        std::filesystem::path open;  // what the window opens
        uint32_t command;
    };
    const Source sources[] = {
        {"archive", chr, IDC_EXPORT_GLTF},
        {"beside", village.zone, IDC_EXPORT_CHARACTERS},
    };
    for (const Source& source : sources) {
        std::vector<std::string> files;  // the one file of each case that writes one
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(source.name) + ", " + c.name);
            CVeldmarkDlg window;
            ASSERT_TRUE(window.Create(CVeldmarkDlg::IDD));
            windowSystem.AnswerFile(source.open.string());
            ASSERT_TRUE(windowSystem.Click(window, IDC_IMPORT));
            // Of the archive itself the skinned ones; beside a zone with the mesh alone.
            EXPECT_THAT(CodesOf(window.characters()), ::testing::IsSupersetOf({"ORC", "GOL"}));
            c.choose(window.exportOptions, other.string());
            const bool split = window.exportOptions.split;
            const std::string stem = std::string(source.name) + std::to_string(&c - cases);
            const std::filesystem::path byWindow = dir / "window" / (split ? stem : stem + ".glb");
            const std::filesystem::path byCli = dir / "cli" / (split ? stem : stem + ".glb");
            std::filesystem::create_directories(split ? byWindow : byWindow.parent_path());
            std::filesystem::create_directories(split ? byCli : byCli.parent_path());
            windowSystem.AnswerFile(byWindow.string());
            ASSERT_TRUE(window.OnCmdMsg(source.command));
            EXPECT_THAT(Messages(), ElementsAre());
            std::vector<std::string> words = {"export"};
            words.insert(words.end(), c.flags.begin(), c.flags.end());
            if (split) {
                words.insert(words.end(), {"--out-dir", byCli.string(), chr.string()});
            } else {
                words.insert(words.end(), {chr.string(), byCli.string()});
            }
            std::ostringstream out, err;
            ASSERT_EQ(test::RunCli(words, out, err), 0) << err.str();
            if (!split) {
                ASSERT_TRUE(std::filesystem::exists(byWindow));
                files.push_back(test::ReadFileText(byWindow));
                EXPECT_EQ(files.back(), test::ReadFileText(byCli));
                continue;
            }
            // Every file of the folder, by name.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(byCli)) {
                names.push_back(entry.path().filename().string());
                EXPECT_EQ(test::ReadFileText(byWindow / names.back()),
                          test::ReadFileText(entry.path()))
                    << names.back();
            }
            std::sort(names.begin(), names.end());
            EXPECT_THAT(names, ElementsAre("BOX.glb", "GOL.glb", "ORC.glb"));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(byWindow),
                                    std::filesystem::directory_iterator()),
                      3);
            EXPECT_THAT(window.GetDlgItem(IDC_STATUS)->GetWindowText(),
                        ::testing::EndsWith(", in 3 files"));
            window.DestroyWindow();
        }
        // Each choice reaches the writer: the file differs from that of all the models.
        ASSERT_EQ(files.size(), 4u);
        for (size_t i = 1; i < files.size(); ++i) {
            EXPECT_NE(files[i], files[0]) << source.name << ", " << cases[i].name;
        }
    }
}

// A split export into a folder that holds .glb files asks first; No leaves them as they were.
TEST_F(VeldmarkDlgTest, ASplitExportAsksBeforeReplacingFilesInTheFolder) {
    const std::filesystem::path chr = test::WriteCharacterArchive(dir.path(), "village");
    Import(chr.string());
    dialog.exportOptions.split = true;
    const std::filesystem::path folder = dir / "models";
    std::filesystem::create_directories(folder);
    windowSystem.AnswerFile(folder.string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_CHARACTERS));
    EXPECT_THAT(Messages(), ElementsAre()) << "nothing there to replace";
    const std::string orc = test::ReadFileText(folder / "ORC.glb");
    ASSERT_FALSE(orc.empty());
    EXPECT_TRUE(windowSystem.fileDialogs.back().folders);

    test::WriteFileBytes(folder / "ORC.glb", {'o', 'l', 'd'});
    windowSystem.messageBoxAnswers = {IDNO};
    windowSystem.AnswerFile(folder.string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_CHARACTERS));
    EXPECT_THAT(Messages(), ElementsAre("models already holds .glb files.\nDo you want to replace "
                                        "those named as the models are?"));
    EXPECT_EQ(test::ReadFileText(folder / "ORC.glb"), "old");
    windowSystem.messageBoxAnswers = {IDYES};
    windowSystem.AnswerFile(folder.string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_CHARACTERS));
    EXPECT_EQ(test::ReadFileText(folder / "ORC.glb"), orc);
}

// What the preview draws of a character at a time into its animation is the pose that the
// exported GLB's own skin, inverse bind matrices and samplers give at that time.
TEST_F(VeldmarkDlgTest, ACharactersFrameInThePreviewIsTheExportedGlbsPose) {
    VELDMARK_CORPUS_FILE(characters, "characters.wld");
    Import(characters.string());
    const CharacterSet& set = dialog.characters();
    const auto orc = std::find_if(set.models.begin(), set.models.end(),
                                  [](const CharacterModel& m) { return m.code == "ORC"; });
    ASSERT_NE(orc, set.models.end());
    const auto walk = std::find_if(orc->animations.begin(), orc->animations.end(),
                                   [](const Animation& a) { return a.code == "L01"; });
    ASSERT_NE(walk, orc->animations.end());
    dialog.exportOptions.model = "ORC";
    windowSystem.AnswerFile((dir / "orc.glb").string());
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_GLTF));
    const std::string text = test::ReadFileText(dir / "orc.glb");
    test::GlbPoser glb;
    ASSERT_TRUE(glb.Read(std::vector<uint8_t>(text.begin(), text.end())));
    const int animation = glb.Find("animations", "L01");
    ASSERT_GE(animation, 0);
    const double frame4 = glb.Times(animation).at(4);
    ASSERT_NEAR(frame4, 0.4, 1e-6) << "10 frames a second";
    // At rest, at frame 4, and between two keys.
    for (const double time : {-1.0, frame4, frame4 + 0.05}) {
        const ZoneModel posed =
            PosedCharacter(set, static_cast<size_t>(orc - set.models.begin()),
                           time < 0 ? nullptr : &*walk, static_cast<float>(time < 0 ? 0 : time));
        ASSERT_EQ(posed.objectModels.size(), 1u);
        size_t vertices = 0;
        double worst = 0;
        for (const Mesh& mesh : posed.objectModels[0].meshes) {
            const int node = glb.Find("nodes", mesh.name);
            ASSERT_GE(node, 0) << mesh.name;
            const std::vector<test::Point> fromGlb =
                glb.SkinnedVertices(node, time < 0 ? -1 : animation, time < 0 ? 0 : time);
            ASSERT_EQ(fromGlb.size(), mesh.positions.size()) << mesh.name;
            for (size_t i = 0; i < fromGlb.size(); ++i) {
                // The asset's y is up: the file's (x, y, z) is the asset's (x, z, -y).
                const Vec3& p = mesh.positions[i];
                const test::Point& q = fromGlb[i];
                worst = std::max(
                    {worst, std::abs(q[0] - p.x), std::abs(q[1] - p.z), std::abs(q[2] + p.y)});
            }
            vertices += fromGlb.size();
        }
        EXPECT_GT(vertices, 100u);
        EXPECT_LT(worst, 1e-3) << "at " << time << " s";
    }
}

// A placement of a model that is not there is a note; a file of placements that does not read
// to its end is told, and what it holds before that is kept.
TEST_F(VeldmarkDlgTest, ObjectsThatLeadNowhereAreNotedAndADamagedFileIsTold) {
    test::Village village(dir.path());
    // A fourth placement whose model does not exist. The read line stays at 3 objects, since only
    // placements with a model are counted, and the note gives the name with _ACTORDEF added.
    village.objects.Place("BARREL", {0, 0, 0});
    village.WriteZone(village.objects.placements.Build());
    Import(village.zone.string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_THAT(dialog.ReadLine(), HasSubstr(", 3 objects, 1 light"));
    EXPECT_THAT(dialog.notes(), ElementsAre(HasSubstr("places BARREL_ACTORDEF")));

    std::vector<uint8_t> cut = village.objects.placements.Build();
    // The last placement is the BARREL one added above, so the three good ones lie before the cut
    // and the count is unchanged. This time it is a damaged file and not a missing model, so a
    // message box appears.
    cut.resize(cut.size() - 40);  // into the last placement
    village.WriteZone(cut);
    Import(village.zone.string());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0],
                ::testing::StartsWith("The files of the zone's objects and lights could not all "
                                      "be read:\n" +
                                      village.zone.string() + ":objects.wld: "));
    EXPECT_THAT(dialog.ReadLine(), HasSubstr(", 3 objects, 1 light")) << "those before the cut";
    EXPECT_TRUE(dialog.scene.treeBuilt);
}

// The DXF's corners, face by face, in the SCR's words ("x,y,z").
std::vector<std::string> DxfCorners(const std::string& dxf) {
    std::vector<std::string> corners;
    std::istringstream lines(dxf);
    std::string code;
    std::string value;
    bool face = false;
    std::string corner;
    // DXF is a sequence of line pairs, a group code and then its value. Reading two lines per step
    // keeps them in phase; stoi skips the blanks that pad the code, as in "  0".
    while (std::getline(lines, code) && std::getline(lines, value)) {
        const int group = std::stoi(code);
        // Code 0 starts a new item. The flag keeps coordinates outside 3DFACE items, such as those
        // of the header, from being taken for corners.
        if (group == 0) {
            face = value == "3DFACE";
            continue;
        }
        // Three corners: the fourth of a triangle's face repeats its third.
        if (!face || group < 10 || group > 32 || group % 10 > 2) {
            continue;
        }
        // The tens of the code give the axis and the units the corner: 10, 20, 30 are x, y, z of
        // the first, 11, 21, 31 of the second. A comma goes before y and z, and z completes the
        // corner, so the values must come in the order x, y, z. Code 13 has unit 3 and was skipped
        // above as the fourth corner.
        if (group >= 20) {
            corner += ',';
        }
        corner += value;
        if (group >= 30) {
            corners.push_back(corner);
            corner.clear();
        }
    }
    return corners;
}

// Apart from the command word and the empty lines that close each face, every line of the script
// is a corner already in the form x,y,z, so it is kept as text. Both lists then compare exactly,
// digits included.
std::vector<std::string> ScrCorners(const std::string& scr) {
    std::vector<std::string> corners;
    std::istringstream lines(scr);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line != "3DFACE") {
            corners.push_back(line);
        }
    }
    return corners;
}

TEST_F(VeldmarkDlgTest, DxfExportListsTheFacesInTheOrderOfVAsTheScrDoes) {
    ASSERT_TRUE(dialog.OnCmdMsg(IDC_EXPORT_DXF));
    EXPECT_THAT(Messages(), ElementsAre("Nothing to save: open a zone first."));
    EXPECT_TRUE(windowSystem.fileDialogs.empty());
    windowSystem.messageBoxes.clear();

    Import(test::SourcePath("examples/sample.wld").string());
    std::vector<std::string> orders[2];
    const Vector directions[] = {Scene::kPresetDirection, {-1.0, 0.4, -0.2}};
    const char* names[] = {"preset", "other"};
    for (int i = 0; i < 2; ++i) {
        dialog.scene.viewDirection = directions[i];
        const std::filesystem::path name = dir / names[i];
        Export(IDC_EXPORT_SCR, name.string() + ".scr");
        ExportDxf(name.string());  // the extension is added
        EXPECT_EQ(Status(), "Faces Saved = 318");
        const std::string dxf = test::ReadFileText(name.string() + ".dxf");
        EXPECT_THAT(dxf, ::testing::StartsWith("  0\nSECTION\n  2\nHEADER\n"));
        orders[i] = DxfCorners(dxf);
        EXPECT_EQ(orders[i], ScrCorners(test::ReadFileText(name.string() + ".scr"))) << i;
        EXPECT_EQ(orders[i].size(), 3u * 318u);
    }
    EXPECT_NE(orders[0], orders[1]) << "each V its own order";
    EXPECT_THAT(Messages(), ElementsAre());
    const FileDialogRequest& request = windowSystem.fileDialogs.back();
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.defaultExtension, "dxf");
    EXPECT_EQ(request.fileName, "sample.dxf");
    EXPECT_EQ(request.filters, (std::vector<FileFilter>{{"DXF Drawing (*.dxf)", {"*.dxf"}},
                                                        {"All files (*)", {"*"}}}));

    ExportDxf((dir / "zone.scr").string());
    EXPECT_THAT(Messages(), ElementsAre());
    EXPECT_FALSE(std::filesystem::exists(dir / "zone.scr"));
    EXPECT_TRUE(std::filesystem::exists(dir / "zone.scr.dxf")) << "the extension is added";
}

TEST_F(VeldmarkDlgTest, DxfExportThatFailsLeavesTheTargetAsItWas) {
    Import(Zone("zone.wld"));
    const auto target = dir / "zone.dxf";
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    {
        test::FileSizeLimit full(64);  // the drawing's header does not fit
        ExportDxf(target.string());
    }
    const std::string missing = (dir / "missing" / "zone.dxf").string();
    ExportDxf(missing);
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0], "zone.dxf already exists.\nDo you want to replace it?");
    EXPECT_THAT(Messages()[1], ::testing::StartsWith("Error writing the file!\n"));
    EXPECT_THAT(Messages()[1], HasSubstr("File too large"));
    EXPECT_EQ(Messages()[2], "Error opening the file!\ncannot create a file beside " + missing +
                                 ": No such file or directory");
    EXPECT_EQ(windowSystem.messageBoxes[2].owner, &dialog);
    EXPECT_EQ(test::ReadFileText(target), "old");
    EXPECT_EQ(Status(), "Veldmark 1.1 ready!");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2)
        << "the zone and the old target: no part file is left";
}

TEST(MinimisedIconTest, PositionHalvesTruncatingTowardsZero) {
    struct Case {
        int width, height, iconWidth, iconHeight, x, y;
    };
    // Each expected value equals (client - icon + 1) / 2 in integer division. 37 gives 6 / 2 = 3
    // and 36 gives 5 / 2 = 2. For a window smaller than the icon, 30 gives -1 / 2 = 0, 29 gives -2
    // / 2 = -1 and 10 gives -21 / 2 = -10, where rounding down would give -11.
    const Case cases[] = {
        {36, 36, 32, 32, 2, 2},  {37, 35, 32, 32, 3, 2},   {32, 32, 32, 32, 0, 0},
        {30, 29, 32, 32, 0, -1}, {10, 20, 32, 16, -10, 2},
    };
    for (const Case& c : cases) {
        const CPoint at = CVeldmarkDlg::MinimisedIconPosition({0, 0, c.width, c.height},
                                                              c.iconWidth, c.iconHeight);
        EXPECT_EQ(at, (CPoint{c.x, c.y})) << c.width << "x" << c.height;
    }
}

TEST(VeldmarkAppTest, InitInstanceRunsTheWindowModallyAndReturnsFalse) {
    ScriptedWindowSystem windowSystem;
    CVeldmarkApp app;
    ASSERT_EQ(AfxGetApp(), &app);
    bool ran = false;
    windowSystem.WhileModal(IDD_VELDMARK_DIALOG, [&](CDialog& window) {
        ran = true;
        EXPECT_EQ(AfxGetMainWnd(), &window);
        EXPECT_EQ(window.GetParent(), nullptr);
        EXPECT_EQ(window.GetWindowText(), "Veldmark 1.1");
        EXPECT_TRUE(windowSystem.Click(window, IDOK));
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ran);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(windowSystem.modalDialogs, std::vector<uint32_t>{IDD_VELDMARK_DIALOG});
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST(VeldmarkAppTest, CatchAllEndsTheModalLoopAndTheProgramWithStatusOne) {
    ScriptedWindowSystem windowSystem;
    CVeldmarkApp app;
    windowSystem.WhileModal(IDD_VELDMARK_DIALOG, [&](CDialog& window) {
        windowSystem.FailFile();
        EXPECT_TRUE(windowSystem.Click(window, IDC_IMPORT));
        // Inside a modal loop the quit request also ends the dialog, with -1 and neither IDOK nor
        // IDCANCEL. RunApplication then returns the requested code 1 as the program's status.
        EXPECT_EQ(window.endResult(), -1);
    });
    EXPECT_EQ(RunApplication(app), 1);
    ASSERT_EQ(windowSystem.messageBoxes.size(), 1u);
    EXPECT_EQ(windowSystem.messageBoxes[0].text, "Couldnt find / open file");
    EXPECT_EQ(windowSystem.messageBoxes[0].caption, "Veldmark");
}

// The zone is read once, into the window's memory: a file truncated or rewritten after Import
// changes nothing that an export writes, and the zone's file is never an export's target.
TEST_F(VeldmarkDlgTest, ExportsDoNotReadTheZoneFileAgain) {
    // Large enough that a reader that mapped files would have mapped it.
    const std::vector<uint8_t> terrain = MakeTerrainZone(16000);
    const auto zone = dir / "terrain.wld";
    test::WriteFileBytes(zone, terrain);
    Import(zone.string());
    ASSERT_TRUE(dialog.scene.treeBuilt);
    Export(IDC_EXPORT_OBJ, (dir / "before.obj").string());
    const std::string before = test::ReadFileText(dir / "before.obj");
    ASSERT_FALSE(before.empty());

    std::vector<uint8_t> rewritten = terrain;
    std::fill(rewritten.begin() + 28, rewritten.end(), 0xFF);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 0) {
            std::filesystem::resize_file(zone, 0);
        } else {
            test::WriteFileBytes(zone, rewritten);
        }
        const auto after = dir / ("after" + std::to_string(round) + ".obj");
        Export(IDC_EXPORT_OBJ, after.string());
        ASSERT_EQ(test::ReadFileText(after), before);
        ASSERT_EQ(Messages(), std::vector<std::string>{});
        test::WriteFileBytes(zone, terrain);
    }

    // Another name of the zone's file, which the window's extension check lets through.
    std::filesystem::create_hard_link(zone, dir / "link.obj");
    Export(IDC_EXPORT_OBJ, (dir / "link.obj").string());  // Yes to the question of replacing it
    ASSERT_EQ(windowSystem.messageBoxes.size(), 2u);
    EXPECT_THAT(windowSystem.messageBoxes[1].text, HasSubstr("is the input itself"));
    EXPECT_EQ(test::ReadFileText(zone), std::string(terrain.begin(), terrain.end()));
}

}  // namespace
}  // namespace veldmark
