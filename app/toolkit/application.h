#pragma once

#include <cstdint>
#include <string>

#include "app/toolkit/resources.h"
#include "app/toolkit/window.h"

namespace veldmark::toolkit {

// The application object. Exactly one lives while the program runs; it makes its resources
// the ones that the toolkit's lookups search.
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const ResourceTable& resources);
    ~CWinApp() override;

    // Starts the application. False ends it at once (after ExitInstance); this toolkit has no
    // message loop of the application's own, so a dialog application does its work here.
    virtual bool InitInstance();
    // The program's exit code: the one given with the last quit request, or 0.
    virtual int ExitInstance();

    // The title of the application's own message boxes (string AFX_IDS_APP_TITLE).
    const std::string& appName() const { return appName_; }

    // The window that owns the application's message boxes and dialogs; null when there is none.
    CWnd* mainWindow = nullptr;

protected:
    // The standard help command. No help file is part of the application: the window system
    // beeps.
    void OnHelp();

private:
    std::string appName_;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// A modal message box of the application, with its title as the caption.
int AfxMessageBox(const std::string& text, uint32_t type = MB_OK);
// Asks the application to end with the exit code once the current command is done.
void PostQuitMessage(int exitCode);

// Runs the application object: InitInstance, then ExitInstance, whose result is the program's
// exit code.
int RunApplication(CWinApp& app);

}  // namespace veldmark::toolkit
