// The dialog toolkit's own rules, on the scripted window system.
#include <gtest/gtest.h>

#include "app/toolkit/dialog.h"
#include "app/toolkit/scripted_window_system.h"

namespace veldmark::toolkit {
namespace {

// Checks the toolkit's rules for filter names, file extensions and dialog units without a real
// screen. The file dialog tests create a scripted window system and queue its answer before
// DoModal(), because the dialog asks for it there. The other tests call plain functions and need
// no window system.
TEST(FileFilterTest, NameFilterShowsThePatternsOnce) {
    EXPECT_EQ(NameFilter({"WLD Files (*.wld)", {"*.wld"}}), "WLD Files (*.wld)");
    EXPECT_EQ(NameFilter({"ICAD Script(*.scr)", {"*.scr"}}), "ICAD Script(*.scr)");
    EXPECT_EQ(NameFilter({"Scripts", {"*.scr", "*.txt"}}), "Scripts (*.scr *.txt)");
}

TEST(FileDialogTest, ExtensionAndDefaultExtension) {
    struct Case {
        bool open;
        const char* typed;
        const char* path;
        const char* extension;
    };
    // Saving adds "scr" only when the last path part has no dot: the dot in "/out.d/zone" does not
    // count, and the one ending "/out/zone." does. Opening leaves the name as typed.
    const Case cases[] = {
        {false, "/out/zone", "/out/zone.scr", "scr"},
        {false, "/out/zone.txt", "/out/zone.txt", "txt"},
        {false, "/out/zone.", "/out/zone.", ""},
        {false, "/out.d/zone", "/out.d/zone.scr", "scr"},
        {false, "/out/ZONE.SCR", "/out/ZONE.SCR", "SCR"},
        {true, "/in/zone.wld.bak", "/in/zone.wld.bak", "bak"},
        {true, "/in.d/zone", "/in.d/zone", ""},
    };
    for (const Case& c : cases) {
        // A new one for each case, so no answer carries over to the next.
        ScriptedWindowSystem windowSystem;
        windowSystem.AnswerFile(c.typed);
        CFileDialog dialog(c.open, "scr", "Zone.scr", 0, {{"ICAD Script(*.scr)", {"*.scr"}}});
        ASSERT_EQ(dialog.DoModal(), IDOK) << c.typed;
        EXPECT_EQ(dialog.GetPathName(), c.path) << c.typed;
        EXPECT_EQ(dialog.GetFileExt(), c.extension) << c.typed;
    }
}

TEST(FileDialogTest, CancelReturnsIdCancel) {
    ScriptedWindowSystem windowSystem;
    windowSystem.CancelFile();
    CFileDialog dialog(true);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "");
}

TEST(DialogUnitsTest, ScaleByBaseUnitsRoundingToNearest) {
    // The main window's template at the base units of "MS Sans Serif" 8 on a 96 dpi screen.
    EXPECT_EQ(MapDialogRect({0, 0, 231, 74}, {6, 13}), (CRect{0, 0, 347, 120}));
    EXPECT_EQ(MapDialogRect({7, 7, 57, 21}, {6, 13}), (CRect{11, 11, 86, 34}));
    // Units are quarters of the base width and eighths of its height. Here 2 * 7 / 4 = 3.5 becomes
    // 4 and 2 * 10 / 8 = 2.5 becomes 3, so halves go up.
    EXPECT_EQ(MapDialogRect({1, 1, 2, 2}, {7, 10}), (CRect{2, 1, 4, 3}));
}

}  // namespace
}  // namespace veldmark::toolkit
