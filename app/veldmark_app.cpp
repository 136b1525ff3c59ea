#include "app/veldmark_app.h"

#include "app/resources.h"
#include "app/veldmark_dlg.h"

namespace veldmark {

CVeldmarkApp::CVeldmarkApp() : CWinApp(VeldmarkResources()) {}

bool CVeldmarkApp::InitInstance() {
    CVeldmarkDlg dialog;
    dialog.desktop = desktop;
    dialog.fileAtStart = fileAtStart;
    mainWindow = &dialog;
    // How the window closed does not matter: Quit and the failure paths have said it all.
    dialog.DoModal();
    mainWindow = nullptr;
    return false;
}

bool CVeldmarkApp::OnCmdMsg(uint32_t id) {
    if (id == toolkit::ID_HELP) {
        OnHelp();
        return true;
    }
    return CWinApp::OnCmdMsg(id);
}

}  // namespace veldmark
