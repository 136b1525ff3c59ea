#pragma once

#include <cstdint>

// The vocabulary of the dialog toolkit: geometry, the numbers of commands and results, and the
// styles and flags in which dialog templates are written. The values are those of the Windows
// dialog toolkit that the window was first written for, so that its templates read as they
// always did.
namespace veldmark::toolkit {

struct CPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CPoint&) const = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const CSize&) const = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRect&) const = default;
};

// Results of modal dialogs and message boxes, which are also the ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// The id of a control that no code addresses.
inline constexpr int IDC_STATIC = -1;

// Message box types: the buttons in the low four bits, the icon in the next four.
inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_YESNO = 0x00000004;
inline constexpr uint32_t MB_ICONERROR = 0x00000010;
inline constexpr uint32_t MB_ICONQUESTION = 0x00000020;
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
inline constexpr uint32_t MB_TYPEMASK = 0x0000000F;
inline constexpr uint32_t MB_ICONMASK = 0x000000F0;
// The answers of a Yes/No message box.
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Standard system commands. An application's own system-menu entries take ids below SC_SIZE
// whose low four bits are clear; the window system uses those four bits of every system command.
inline constexpr uint32_t SC_SIZE = 0xF000;
inline constexpr uint32_t SC_MOVE = 0xF010;
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_RESTORE = 0xF120;

// Command ids from here up to SC_SIZE are commands, which a dialog that does not handle them
// passes on to the application; ids below are control ids and stay with their window.
inline constexpr uint32_t kFirstCommandId = 0x8000;
// The toolkit's standard help command.
inline constexpr uint32_t ID_HELP = 0xE146;
// The string resource that holds the application's title.
inline constexpr uint32_t AFX_IDS_APP_TITLE = 0xE000;

// Menu item flags.
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;

// Window and dialog styles.
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr uint32_t DS_MODALFRAME = 0x00000080;
inline constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

// Static control styles.
inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_CENTERIMAGE = 0x0200;

// File dialog flags.
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;

}  // namespace veldmark::toolkit
