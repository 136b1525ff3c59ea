#include "app/resources.h"

#include "app/resource.h"

namespace veldmark {
namespace {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
using toolkit::DialogTemplate;

constexpr const char* kFont = "MS Sans Serif";

// A style given here replaces the default instead of adding to it, so a control that should show
// must name WS_VISIBLE again beside its other flags.
ControlTemplate Control(ControlKind kind, const char* text, int id, int x, int y, int cx, int cy,
                        uint32_t style = toolkit::WS_VISIBLE) {
    ControlTemplate control;
    control.kind = kind;
    control.text = text;
    control.id = id;
    control.x = x;
    control.y = y;
    control.cx = cx;
    control.cy = cy;
    control.style = style;
    return control;
}

// The main window (Import, Export to SCR, Export to OBJ, Quit and the status line). Button 2
// and the Build Tree and Draw buttons are part of the template but hidden and disabled. Import
// is the default button, so that Enter never quits.
DialogTemplate MainDialog() {
    using namespace toolkit;
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    dialog.exStyle = WS_EX_APPWINDOW;
    dialog.cx = 231;
    dialog.cy = 74;
    dialog.caption = "Veldmark";
    dialog.fontName = kFont;
    dialog.pointSize = 8;
    dialog.controls = {
        Control(ControlKind::kPushButton, "Quit", IDOK, 174, 7, 50, 14),
        Control(ControlKind::kPushButton, "Abbrechen", IDCANCEL, 88, 23, 50, 14, WS_DISABLED),
        Control(ControlKind::kPushButton, "Build Tree", IDC_BUILD_TREE, 88, 7, 50, 14, WS_DISABLED),
        Control(ControlKind::kPushButton, "Draw", IDC_DRAW, 88, 23, 50, 14, WS_DISABLED),
        Control(ControlKind::kDefPushButton, "Import", IDC_IMPORT, 7, 7, 50, 14),
        Control(ControlKind::kPushButton, "Export to SCR", IDC_EXPORT_SCR, 7, 23, 50, 14),
        Control(ControlKind::kText, "Static", IDC_STATUS, 63, 7, 107, 14,
                WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE),
        Control(ControlKind::kText, "Reads WLD zones; writes ICAD scripts, OBJ, glTF and DXF.",
                IDC_STATIC, 7, 56, 217, 11, WS_VISIBLE | SS_CENTER),
        Control(ControlKind::kPushButton, "Export to OBJ", IDC_EXPORT_OBJ, 7, 39, 50, 14),
    };
    return dialog;
}

DialogTemplate AboutBox() {
    using namespace toolkit;
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    dialog.cx = 235;
    dialog.cy = 55;
    dialog.caption = "About Veldmark";
    dialog.fontName = kFont;
    dialog.pointSize = 8;
    ControlTemplate icon = Control(ControlKind::kIcon, "", IDC_STATIC, 11, 17, 20, 20);
    // Control has no parameter for an icon, so its id is set afterwards; CDialog::MakeWindow loads
    // it for kIcon controls only.
    icon.icon = IDR_MAINFRAME;
    dialog.controls = {
        icon,
        Control(ControlKind::kText, "Veldmark Version 1.1", IDC_STATIC, 40, 10, 119, 8,
                WS_VISIBLE | SS_LEFT),
        Control(ControlKind::kText, "No rights reserved: free to use, copy and change.", IDC_STATIC,
                40, 25, 188, 8, WS_VISIBLE | SS_LEFT),
        Control(ControlKind::kDefPushButton, "OK", IDOK, 178, 7, 50, 14),
    };
    return dialog;
}

toolkit::ResourceTable MakeResources() {
    toolkit::ResourceTable table;
    table.strings[toolkit::AFX_IDS_APP_TITLE] = "Veldmark";
    table.strings[IDS_ABOUTBOX] = "&About Veldmark...";
    table.dialogs[IDD_VELDMARK_DIALOG] = MainDialog();
    table.dialogs[IDD_ABOUTBOX] = AboutBox();
    table.icons[IDR_MAINFRAME] = {kMainIcon32, kMainIcon16};
    return table;
}

}  // namespace

const toolkit::ResourceTable& VeldmarkResources() {
    // Static because dialogs and their controls keep pointers into this table, which must
    // therefore neither move nor go away while they exist.
    static const toolkit::ResourceTable resources = MakeResources();
    return resources;
}

}  // namespace veldmark
