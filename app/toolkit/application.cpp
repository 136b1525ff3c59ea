/*
 * Keeps a pointer to the current application object, through which the free functions find the
 * main window and the message box title. The object must exist before RunApplication uses it, and
 * its destructor withdraws the resource table again.
 */
#include "app/toolkit/application.h"

namespace veldmark::toolkit {
namespace {

CWinApp* application = nullptr;

}  // namespace

CWinApp::CWinApp(const ResourceTable& resources) {
    application = this;
    // The table must be in place before LoadString searches it for the title.
    AfxSetResourceHandle(&resources);
    appName_ = LoadString(AFX_IDS_APP_TITLE);
}

CWinApp::~CWinApp() {
    // An object that is no longer the current one leaves its successor's registration alone.
    if (application == this) {
        application = nullptr;
        AfxSetResourceHandle(nullptr);
    }
}

bool CWinApp::InitInstance() {
    return true;
}

int CWinApp::ExitInstance() {
    return WindowSystem::Current().quitCode().value_or(0);
}

void CWinApp::OnHelp() {
    WindowSystem::Current().Beep();
}

CWinApp* AfxGetApp() {
    return application;
}

CWnd* AfxGetMainWnd() {
    return application ? application->mainWindow : nullptr;
}

int AfxMessageBox(const std::string& text, uint32_t type) {
    const std::string caption =
        application ? application->appName() : LoadString(AFX_IDS_APP_TITLE);
    return WindowSystem::Current().ShowMessageBox(nullptr, text, caption, type);
}

void PostQuitMessage(int exitCode) {
    WindowSystem::Current().PostQuit(exitCode);
}

int RunApplication(CWinApp& app) {
    app.InitInstance();
    return app.ExitInstance();
}

}  // namespace veldmark::toolkit
