#pragma once

#include <cstdint>

// The ids of the application's resources, controls and system-menu entry.
namespace veldmark {

inline constexpr uint32_t IDD_ABOUTBOX = 100;
inline constexpr uint32_t IDS_ABOUTBOX = 101;
inline constexpr uint32_t IDD_VELDMARK_DIALOG = 102;
inline constexpr uint32_t IDR_MAINFRAME = 128;

// The main window's buttons and status line.
inline constexpr int IDC_IMPORT = 3;
inline constexpr int IDC_EXPORT_SCR = 4;
inline constexpr int IDC_EXPORT_OBJ = 5;
inline constexpr int IDC_BUILD_TREE = 1000;
inline constexpr int IDC_DRAW = 1001;
inline constexpr int IDC_STATUS = 1003;
// Export to glTF and Export to DXF: commands of the window, whose buttons the desktop makes
// (they are not in the template).
inline constexpr int IDC_EXPORT_GLTF = 1004;
inline constexpr int IDC_EXPORT_DXF = 1005;
// Export to textured OBJ: the zone model as an OBJ with its materials and textures, as the
// command line's --textured writes it (the desktop's menu offers it).
inline constexpr int IDC_EXPORT_TEXTURED_OBJ = 1006;
// Export of the characters to glTF: the open file's, or those of the zone's character archive
// beside it, as the command line's export of that file writes them (the desktop's menu and the
// characters' box offer it).
inline constexpr int IDC_EXPORT_CHARACTERS = 1007;

// The system-menu entry that opens the about box. The window system uses the low four bits of
// every system command, so the entry's id has them clear, and it stays below the standard ones.
inline constexpr uint32_t IDM_ABOUTBOX = 0x0010;
static_assert((IDM_ABOUTBOX & 0xFFF0) == IDM_ABOUTBOX && IDM_ABOUTBOX < 0xF000);

}  // namespace veldmark
