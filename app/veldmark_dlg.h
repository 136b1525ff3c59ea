#pragma once

#include <string>

#include "app/resource.h"
#include "app/toolkit/dialog.h"
#include "scene/scene.h"

namespace veldmark {

// The main window. Import reads a WLD file and builds its scene tree, Export to SCR and Export
// to OBJ write the tree's triangles, Quit ends the application, and the status line says what
// the last command did. Everything the window loads and builds lives in `scene`.
class CVeldmarkDlg : public toolkit::CDialog {
public:
    static constexpr uint32_t IDD = IDD_VELDMARK_DIALOG;

    explicit CVeldmarkDlg(toolkit::CWnd* parent = nullptr);

    // Where the minimised window draws its icon: centred in the client area, each half
    // truncated towards zero.
    static toolkit::CPoint MinimisedIconPosition(const toolkit::CRect& client, int iconWidth,
                                                 int iconHeight);

    bool OnInitDialog() override;
    bool OnCmdMsg(uint32_t id) override;
    void OnImport();
    void OnExportScr();
    void OnExportObj();
    void OnOK() override;  // Quit
    void OnDraw();
    void OnSysCommand(uint32_t id) override;
    void OnPaint() override;
    toolkit::HICON OnQueryDragIcon() override;

    // The loaded file, the scene tree and its node map, and the writers' state.
    Scene scene;
    // The limits of Import: the largest file it reads and what the tree build may copy.
    LoadOptions loadOptions;
    BuildOptions buildOptions;
    toolkit::HICON icon = nullptr;

private:
    struct ExportCommand;

    void Export(const ExportCommand& command);
    void SetStatus(const std::string& text);
    void ReportImport();
};

}  // namespace veldmark
